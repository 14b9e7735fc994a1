#pragma once

namespace morvat {

// The program: checks the built-in configuration, makes sure it is the one instance, runs the
// setup step when the event loop starts and owns the main thread until the process ends.
// After update_install it starts the installed program again in this process (R/current/bin/
// morvat-pos, the same arguments) once the application has been taken down.
// Exit statuses: 0 normal end (also for a start that handed over to the running instance),
// 1 configuration error or the application could not be built, 101 the setup step failed.
int run_app(int argc, char** argv);

}  // namespace morvat
