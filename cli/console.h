// What the command-line program needs from the system it runs on: standard
// streams it can trust, stop requests from the keyboard or the system, and
// whether a progress bar can be drawn.
#pragma once

namespace kmv::cli {

// Called first: standard output and error take bytes as written (no line-end
// translation), and writing to a closed or broken stream is reported instead
// of ending the program or landing in a file that the run opened.
void prepareStandardStreams();

// From now on the system's stop requests (Ctrl-C and friends) ask the run to
// stop; a second request while it stops changes nothing, so that the files
// are flushed and closed.
void catchStopRequests();

// The signal number of the first stop request (SIGINT for Ctrl-C), 0 while
// none came. Safe to ask from any thread.
int stopRequest();

// Whether standard error is a terminal on which a progress bar (carriage
// return and erase-to-end-of-line) can be drawn.
bool progressBarPossible();

}  // namespace kmv::cli
