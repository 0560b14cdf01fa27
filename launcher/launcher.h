// The native launcher: brings the runtime up, finds Quorvel.Program.Main by name and runs it.
#pragma once

// The program's main function. The command line and the environment are never read. Returns 0
// after Main returns or ends with a managed exception; 1 when a start-up step fails, in which
// case nothing further runs.
int Launcher(int argument_count, char** arguments, char** environment);
