// Directory capture. The users directory is made current indirectly: a
// two-line batch file in the start directory changes to it, and is then
// deleted by its absolute name, since the start directory is no longer
// current. The listing command writes sdir.txt in the users directory, and
// index.dat is opened for appending and closed again, which creates a
// missing one empty and leaves an existing one untouched.
//
// The outcome of the commands is never examined. Every file failure comes
// from the file services with its error number and ends the run.
#include "index/directory_capture.h"

#include "app/program.h"
#include "app/progress_bar.h"

namespace dov {

void CaptureDirectory(Program& program) {
  DosFiles& files = program.pc.files;
  CommandShell& shell = program.pc.shell;

  files.OpenOutput("dummy.bat");  // replaced whole when it exists
  program.ServiceTraps();
  files.WriteLine("@echo off");
  program.ServiceTraps();
  files.WriteLine("cd " + program.state.UsersPath());
  program.ServiceTraps();
  files.Close();
  program.ServiceTraps();

  shell.RunCommand("dummy");
  program.ServiceTraps();
  shell.RunCommand("del C:\\dummy.bat");
  program.ServiceTraps();
  DrawProgressStep(program);
  program.ServiceTraps();

  shell.RunCommand("dir /ogn/s > sdir.txt");
  program.ServiceTraps();
  DrawProgressStep(program);
  program.ServiceTraps();

  files.OpenAppend("index.dat");  // nothing is written
  files.Close();
  program.ServiceTraps();
  DrawProgressStep(program);
}

}  // namespace dov
