#!/usr/bin/env bash
# The start-up on a users tree that lies on a network share with a delay on
# its link: dovralin against the floor (bench/floor_walk.c) and gdu, in
# turns, each run on a fresh mount, so that no run finds what the one before
# it left in the client's caches.
#
# The network is made here and is used only by this script: three network
# namespaces, a server (an sshd that serves the trees), a client (which
# mounts them with sshfs, one connection: max_conns=1) and a wire between
# them. In the wire every host has two tap devices, A and B: a VDE hub on A,
# and wirefilter between the hub and B, which delays every frame by DELAY
# (milliseconds, wirefilter's MS+JITTER); a bridge joins each host's A with
# a veth pair to the host, and one bridge joins the two B's. No traffic goes
# anywhere but between these namespaces, and everything made (namespaces,
# mounts, daemons, the temporary folder) is removed on every way out.
#
#   bench/network_share.sh [SIZES]
#   SIZES (default "52k 200k"): 52k is 50,000 files in 1,000 folders, 200k
#   is 200,000 files in 4,000 folders (with a thousand records each)
#
# Environment:
#   TREES    where the trees are made once and kept (default
#            build-bench/trees)
#   RUNS     runs of each command, in turns (default 5)
#   THREADS  threads of dovralin and of the floor (default: every core)
#   DELAY    wirefilter's delay of each host's link (default 2.5+0.25)
#   DRIVER   the start-up driver to run as dovralin (default: the one built
#            here, in build-bench/current; another build's, to compare)
#
# Needs root, ip, sshd, sshfs, vde_switch and wirefilter (Debian packages
# iproute2, openssh-server, sshfs and vde2); without them it says what is
# missing and does nothing. gdu (Debian package gdu) is left out, with a
# message, when it is not installed.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
trees=${TREES:-$build/trees}
runs=${RUNS:-5}
threads=${THREADS:-$(nproc)}
delay=${DELAY:-2.5+0.25}
sizes=${1:-"52k 200k"}

if [ "$(id -u)" != 0 ]; then
  echo "network_share.sh: skipped: it makes network namespaces and mounts, which needs root"
  exit 0
fi
missing=()
for tool in ip /usr/sbin/sshd ssh-keygen sshfs fusermount vde_switch wirefilter setsid; do
  command -v "$tool" > /dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "network_share.sh: skipped: not installed: ${missing[*]}" \
    "(Debian packages iproute2, openssh-server, sshfs, vde2)"
  exit 0
fi
have_gdu=1
if ! command -v gdu > /dev/null 2>&1; then
  have_gdu=0
  echo "gdu is not installed: its runs are left out (Debian package gdu)" >&2
fi

source "$here/bench/common.sh"
echo "building the start-up driver and the floor in $build/current" >&2
build_target "$build/current" startup_driver
build_target "$build/current" floor_walk
driver=${DRIVER:-$build/current/bench/startup_driver}
floor=$build/current/bench/floor_walk

tag=dovnet$$
srv=$tag-srv
cli=$tag-cli
wire=$tag-wire
srv_ip=10.213.77.1
cli_ip=10.213.77.2
work=$(mktemp -d "${TMPDIR:-/tmp}/network-share-XXXXXX")
made_run_sshd=0

# Every way out: the processes in the namespaces made here, by their ids,
# then the namespaces, then the folder.
cleanup() {
  local ns pid
  set +e
  for ns in "$cli" "$srv" "$wire"; do
    [ -e "/run/netns/$ns" ] || continue
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill "$pid" 2> /dev/null; done
  done
  sleep 0.2
  for ns in "$cli" "$srv" "$wire"; do
    [ -e "/run/netns/$ns" ] || continue
    for pid in $(ip netns pids "$ns" 2> /dev/null); do kill -9 "$pid" 2> /dev/null; done
    ip netns del "$ns" 2> /dev/null
  done
  [ "$made_run_sshd" = 1 ] && rmdir /run/sshd 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

in_ns() { ip netns exec "$@"; }

# ---------------------------------------------------------------- the network

for ns in "$srv" "$cli" "$wire"; do ip netns add "$ns"; done
for ns in "$srv" "$cli" "$wire"; do in_ns "$ns" ip link set lo up; done
in_ns "$wire" ip link add mid type bridge
in_ns "$wire" ip link set mid up
for host in srv cli; do
  ns=$tag-$host
  # The host's end of its link, and the wire's end bridged with tap A.
  ip link add "v$host" netns "$ns" type veth peer name "w$host" netns "$wire"
  in_ns "$wire" ip link add "br$host" type bridge
  for dev in A B; do in_ns "$wire" ip tuntap add dev "$dev$host" mode tap; done
  in_ns "$wire" ip link set "w$host" master "br$host"
  in_ns "$wire" ip link set "A$host" master "br$host"
  in_ns "$wire" ip link set "B$host" master mid
  for dev in "w$host" "A$host" "B$host" "br$host"; do in_ns "$wire" ip link set "$dev" up; done
  mkdir "$work/vde-$host"
  in_ns "$wire" vde_switch --daemon --hub --tap "A$host" --sock "$work/vde-$host/sw" \
    < /dev/null > "$work/vde-$host.log" 2>&1
  in_ns "$wire" setsid -f sh -c "sleep infinity | wirefilter -v $work/vde-$host/sw:tap://B$host -d $delay" \
    < /dev/null > "$work/wirefilter-$host.log" 2>&1
done
in_ns "$srv" ip addr add "$srv_ip/24" dev vsrv
in_ns "$cli" ip addr add "$cli_ip/24" dev vcli
in_ns "$srv" ip link set vsrv up
in_ns "$cli" ip link set vcli up

# The link's round trip, where ping is there (Debian package iputils-ping).
rtt="not measured (no ping)"
if command -v ping > /dev/null 2>&1; then
  for i in $(seq 50); do
    in_ns "$cli" ping -c 1 -W 1 "$srv_ip" > /dev/null 2>&1 && break
    [ "$i" = 50 ] && { echo "the link between the namespaces did not come up" >&2; exit 1; }
    sleep 0.2
  done
  rtt="$(in_ns "$cli" ping -c 10 -i 0.2 "$srv_ip" | awk -F/ '/^rtt/ { print $5 }') ms"
fi

# ---------------------------------------------------------------- sshd and its keys

[ -d /run/sshd ] || { mkdir -p /run/sshd && made_run_sshd=1; }
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
cat > "$work/sshd_config" << EOF
ListenAddress $srv_ip
Port 22
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile $work/sshd.pid
Subsystem sftp internal-sftp
EOF
in_ns "$srv" /usr/sbin/sshd -f "$work/sshd_config" -E "$work/sshd.log"
ssh_options="-o IdentityFile=$work/client_key -o StrictHostKeyChecking=no"
ssh_options+=" -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -o BatchMode=yes"
for i in $(seq 50); do
  # shellcheck disable=SC2086
  in_ns "$cli" ssh $ssh_options "root@$srv_ip" true 2> /dev/null && break
  [ "$i" = 50 ] && { echo "sshd did not answer; its log: $work/sshd.log" >&2; cat "$work/sshd.log" >&2; exit 1; }
  sleep 0.2
done

# ---------------------------------------------------------------- one run

# The script that one run is: a fresh mount in the client (in a mount
# namespace of its own, which goes with it), the command on it, timed, and
# the mount let go. Prints the seconds.
cat > "$work/one_run.sh" << 'EOF'
#!/usr/bin/env bash
# one_run.sh SERVER_DIR MOUNT OPTIONS WHAT THREADS PROGRAM...
set -u
remote=$1 mount=$2 options=$3 what=$4 threads=$5
shift 5
sshfs "$remote" "$mount" -o "$options" || exit 1
case $what in
  dovralin) command=(env DOVRALIN_THREADS="$threads" "$1" run "$mount") ;;
  floor) command=("$1" -t "$threads" "$mount/kestrum/users") ;;
  gdu) command=(env GOMAXPROCS="$threads" gdu -n -p -c "$mount/kestrum/users") ;;
esac
t0=$(date +%s.%N)
"${command[@]}" > /dev/null 2>&1
status=$?
t1=$(date +%s.%N)
fusermount -u "$mount"
awk -v a="$t0" -v b="$t1" -v s="$status" 'BEGIN { printf "%.3f %d\n", b - a, s }'
EOF
chmod +x "$work/one_run.sh"
mkdir "$work/mnt"
sshfs_options="IdentityFile=$work/client_key,StrictHostKeyChecking=no"
sshfs_options+=",UserKnownHostsFile=/dev/null,LogLevel=ERROR,BatchMode=yes,max_conns=1"

one_run() {  # TREE WHAT
  local program=$driver
  [ "$2" = floor ] && program=$floor
  in_ns "$cli" unshare -m --propagation private "$work/one_run.sh" "root@$srv_ip:$1" "$work/mnt" \
    "$sshfs_options" "$2" "$threads" "$program"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo
echo "sshfs (max_conns=1) over a link delayed by wirefilter -d $delay on each host's side:"
echo "ping's round trip $rtt; $threads threads; a fresh mount for every run;"
echo "medians of $runs runs in turns; x floor: the median of each turn's ratio"
echo "(dovralin: its start-up without the 0.79 s opening tune of the browser screen)"
printf "%-6s %8s %10s %9s %9s %9s %9s\n" tree entries dovralin floor gdu "dov/flr" "gdu/flr"
for size in $sizes; do
  case $size in
    52k) files=50000 dirs=1000 ;;
    200k) files=200000 dirs=4000 ;;
    *) echo "unknown size $size (52k or 200k)" >&2; exit 2 ;;
  esac
  tree=$trees/net$size
  if [ ! -f "$tree/.made" ]; then
    echo "making $tree: $files files in $dirs folders, 1000 records" >&2
    rm -rf "$tree"
    mkdir -p "$tree"
    "$driver" make "$tree" "$files" "$dirs" 1000 >&2
    touch "$tree/.made"
  fi
  entries=$("$driver" run "$tree" | awk '$1 == "entries" { print $2 }')
  : > "$work/turns"
  one_run "$tree" dovralin > /dev/null  # a warm-up for the server's caches
  for _ in $(seq "$runs"); do
    read -r d ds < <(one_run "$tree" dovralin)
    read -r f fs < <(one_run "$tree" floor)
    g=0 gs=0
    [ "$have_gdu" = 1 ] && read -r g gs < <(one_run "$tree" gdu)
    if [ "$ds" != 0 ] || [ "$fs" != 0 ] || [ "$gs" != 0 ]; then
      echo "a run failed (exit status: dovralin $ds, floor $fs, gdu $gs)" >&2
    fi
    echo "$d $f $g" >> "$work/turns"
  done
  dm=$(awk '{ print $1 }' "$work/turns" | median)
  fm=$(awk '{ print $2 }' "$work/turns" | median)
  dr=$(awk '{ print $1 / $2 }' "$work/turns" | median | xargs printf "%.2f")
  if [ "$have_gdu" = 1 ]; then
    gm=$(awk '{ print $3 }' "$work/turns" | median)
    gr=$(awk '{ print $3 / $2 }' "$work/turns" | median | xargs printf "%.2f")
  else
    gm=- gr=-
  fi
  printf "%-6s %8s %10s %9s %9s %9s %9s\n" "$size" "$entries" "$dm" "$fm" "$gm" "$dr" "$gr"
done
exit 0
