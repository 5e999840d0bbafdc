/* The floor for walking a tree: every folder's names read with getdents64
 * and every entry looked at with fstatat (no link followed), on N threads,
 * with nothing written but the counts at the end. What a listing of the
 * same tree costs beyond this is the listing's own work.
 *
 *   floor_walk [-t THREADS] [-s NAMES] DIR
 *       prints "folders N entries N" on standard error
 *
 * The work is folders to read and, with -s, chunks of names to look at.
 * Every thread has a deque of its own: it takes its newest task from its
 * own deque and, when that is empty, steals the oldest task of another
 * thread. A thread with nothing to do and nothing to steal sleeps on a
 * condition variable until a task is pushed or the walk is over; only a
 * push that finds a sleeper takes the sleepers' lock.
 *
 * With -s NAMES a folder's names are all read first, and a folder of more
 * than NAMES names hands its fstatat calls out in chunks of NAMES names
 * (the folder stays open until its last chunk is done); without it every
 * name is looked at as it is read, by the thread that reads the folder.
 *
 * A folder is opened relative to an open folder above it (its anchor), so
 * a chain deeper than the longest path is walked too: a path longer than
 * kAnchorPath starts a new anchor at the folder being read.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct linux_dirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

enum { kAnchorPath = 2048, kMaxThreads = 1024 };

/* An open folder shared by the tasks below it. */
struct anchor {
  int fd;
  atomic_int refs;
};

static struct anchor* anchor_take(struct anchor* a) {
  atomic_fetch_add_explicit(&a->refs, 1, memory_order_relaxed);
  return a;
}
static void anchor_drop(struct anchor* a) {
  if (atomic_fetch_sub_explicit(&a->refs, 1, memory_order_acq_rel) == 1) {
    close(a->fd);
    free(a);
  }
}

/* The names of one folder read whole, for its chunks. */
struct names {
  char* bytes; /* the names one after another, each ending in 0 */
  size_t* at;  /* where each name starts */
  size_t count;
  int fd; /* the folder, open until the last chunk is done */
  atomic_size_t chunks_left;
  struct anchor* anchor; /* the folder's own anchor for its subfolders */
  char* path;            /* its path from that anchor */
};

struct task {
  struct anchor* anchor; /* folder: opened relative to this */
  char* path;            /* folder: its path from the anchor */
  struct names* names;   /* chunk: the folder's names, and the range */
  size_t first, last;
};

struct deque {
  pthread_mutex_t lock;
  struct task* tasks;
  size_t head, tail, room; /* tasks[head..tail) in a ring of room */
  char pad[64];
};

static struct deque deques[kMaxThreads];
static int threads = 1;
static size_t split;            /* 0: no chunks */
static atomic_long outstanding; /* tasks pushed and not yet done */
static atomic_long queued;      /* tasks in the deques */
static atomic_int sleepers;
static pthread_mutex_t sleep_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
static atomic_llong folders, entries;

static void wake_one(void) {
  if (atomic_load(&sleepers) == 0) return;
  pthread_mutex_lock(&sleep_lock);
  pthread_cond_signal(&wake);
  pthread_mutex_unlock(&sleep_lock);
}

static void push(int self, struct task t) {
  struct deque* d = &deques[self];
  atomic_fetch_add(&outstanding, 1);
  pthread_mutex_lock(&d->lock);
  if (d->tail - d->head == d->room) {
    size_t room = d->room ? d->room * 2 : 256;
    struct task* tasks = malloc(room * sizeof *tasks);
    if (!tasks) abort();
    for (size_t i = d->head; i < d->tail; ++i) tasks[i - d->head] = d->tasks[i % d->room];
    d->tail -= d->head;
    d->head = 0;
    free(d->tasks);
    d->tasks = tasks;
    d->room = room;
  }
  d->tasks[d->tail++ % d->room] = t;
  pthread_mutex_unlock(&d->lock);
  atomic_fetch_add(&queued, 1);
  wake_one();
}

/* The newest task of one's own deque (own) or the oldest of another's. */
static int take(int from, int own, struct task* t) {
  struct deque* d = &deques[from];
  int got = 0;
  pthread_mutex_lock(&d->lock);
  if (d->tail > d->head) {
    *t = own ? d->tasks[--d->tail % d->room] : d->tasks[d->head++ % d->room];
    got = 1;
  }
  pthread_mutex_unlock(&d->lock);
  if (got) atomic_fetch_sub(&queued, 1);
  return got;
}

static int find_task(int self, struct task* t) {
  if (take(self, 1, t)) return 1;
  for (int i = 1; i < threads; ++i)
    if (take((self + i) % threads, 0, t)) return 1;
  return 0;
}

static void done_one(void) {
  if (atomic_fetch_sub(&outstanding, 1) == 1) {
    pthread_mutex_lock(&sleep_lock);
    pthread_cond_broadcast(&wake);
    pthread_mutex_unlock(&sleep_lock);
  }
}

static char* join(const char* path, const char* name) {
  size_t pl = strlen(path), nl = strlen(name);
  char* sub = malloc(pl + nl + 2);
  if (!sub) abort();
  memcpy(sub, path, pl);
  sub[pl] = '/';
  memcpy(sub + pl + 1, name, nl + 1);
  return sub;
}

/* Looks at one name of a folder; a subfolder is pushed as a task. */
static void look_at(int self, int fd, struct anchor* anchor, const char* path, const char* name,
                    long long* seen) {
  struct stat st;
  if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  ++*seen;
  if (S_ISDIR(st.st_mode))
    push(self,
         (struct task){anchor_take(anchor), path[0] ? join(path, name) : strdup(name), NULL, 0, 0});
}

static int is_dot(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

static void run_chunk(int self, struct names* n, size_t first, size_t last) {
  long long seen = 0;
  for (size_t i = first; i < last; ++i)
    look_at(self, n->fd, n->anchor, n->path, n->bytes + n->at[i], &seen);
  atomic_fetch_add_explicit(&entries, seen, memory_order_relaxed);
  if (atomic_fetch_sub(&n->chunks_left, 1) == 1) {
    close(n->fd);
    anchor_drop(n->anchor);
    free(n->path);
    free(n->bytes);
    free(n->at);
    free(n);
  }
}

static void read_folder(int self, struct anchor* from, char* path) {
  int fd = openat(from->fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    anchor_drop(from);
    free(path);
    return;
  }
  atomic_fetch_add_explicit(&folders, 1, memory_order_relaxed);
  /* The subfolders' anchor: the same one, or this folder when the path
   * from it grows long. */
  struct anchor* anchor = from;
  if (strlen(path) > kAnchorPath) {
    anchor = malloc(sizeof *anchor);
    if (!anchor) abort();
    anchor->fd = dup(fd);
    atomic_init(&anchor->refs, 1);
    anchor_drop(from);
    path[0] = 0;
  }
  char buf[64 * 1024];
  long long seen = 0;
  if (split == 0) {
    for (;;) {
      long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        struct linux_dirent64* d = (struct linux_dirent64*)(buf + at);
        at += d->d_reclen;
        if (!is_dot(d->d_name)) look_at(self, fd, anchor, path, d->d_name, &seen);
      }
    }
    close(fd);
    anchor_drop(anchor);
    free(path);
    atomic_fetch_add_explicit(&entries, seen, memory_order_relaxed);
    return;
  }
  /* Every name first, then the chunks. */
  struct names* n = calloc(1, sizeof *n);
  if (!n) abort();
  size_t used = 0, room = 0, atroom = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      struct linux_dirent64* d = (struct linux_dirent64*)(buf + at);
      at += d->d_reclen;
      if (is_dot(d->d_name)) continue;
      size_t len = strlen(d->d_name) + 1;
      if (used + len > room) {
        room = room ? room * 2 : 4096;
        while (used + len > room) room *= 2;
        n->bytes = realloc(n->bytes, room);
        if (!n->bytes) abort();
      }
      if (n->count == atroom) {
        atroom = atroom ? atroom * 2 : 256;
        n->at = realloc(n->at, atroom * sizeof *n->at);
        if (!n->at) abort();
      }
      n->at[n->count++] = used;
      memcpy(n->bytes + used, d->d_name, len);
      used += len;
    }
  }
  n->fd = fd;
  n->anchor = anchor;
  n->path = path;
  size_t chunks = n->count == 0 ? 1 : (n->count + split - 1) / split;
  atomic_init(&n->chunks_left, chunks);
  /* The other chunks for whoever comes, the first one here. */
  for (size_t c = chunks; c > 1; --c) {
    size_t first = (c - 1) * split;
    size_t last = first + split < n->count ? first + split : n->count;
    push(self, (struct task){NULL, NULL, n, first, last});
  }
  run_chunk(self, n, 0, n->count < split ? n->count : split);
}

static void* work(void* arg) {
  int self = (int)(long)arg;
  struct task t;
  for (;;) {
    if (find_task(self, &t)) {
      if (t.names)
        run_chunk(self, t.names, t.first, t.last);
      else
        read_folder(self, t.anchor, t.path);
      done_one();
      continue;
    }
    /* Nothing to take: sleep until a push or the end, looking again once
     * counted as a sleeper so that no push goes by unseen. */
    pthread_mutex_lock(&sleep_lock);
    atomic_fetch_add(&sleepers, 1);
    while (atomic_load(&queued) == 0 && atomic_load(&outstanding) > 0)
      pthread_cond_wait(&wake, &sleep_lock);
    atomic_fetch_sub(&sleepers, 1);
    int over = atomic_load(&outstanding) == 0;
    pthread_mutex_unlock(&sleep_lock);
    if (over) return NULL;
  }
}

static void usage(void) {
  fprintf(stderr, "usage: floor_walk [-t THREADS] [-s NAMES] DIR\n");
  exit(2);
}

int main(int argc, char** argv) {
  int opt;
  while ((opt = getopt(argc, argv, "t:s:")) != -1) {
    if (opt == 't')
      threads = atoi(optarg);
    else if (opt == 's')
      split = (size_t)atol(optarg);
    else
      usage();
  }
  if (optind + 1 != argc || threads < 1 || threads > kMaxThreads) usage();
  /* Room for the anchors and the folders that chunks keep open. */
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  for (int i = 0; i < threads; ++i) pthread_mutex_init(&deques[i].lock, NULL);
  struct anchor* top = malloc(sizeof *top);
  if (!top) abort();
  top->fd = AT_FDCWD;
  atomic_init(&top->refs, 2); /* never closed */
  push(0, (struct task){top, strdup(argv[optind]), NULL, 0, 0});
  pthread_t* pool = calloc((size_t)threads, sizeof *pool);
  for (int i = 1; i < threads; ++i) pthread_create(&pool[i], NULL, work, (void*)(long)i);
  work((void*)0L);
  for (int i = 1; i < threads; ++i) pthread_join(pool[i], NULL);
  fprintf(stderr, "folders %lld entries %lld\n", (long long)folders, (long long)entries);
  return 0;
}
