// A Windows GUI program gets no console: started from one, its standard
// output and error lead nowhere unless redirected. This lends it the console
// of the program that started it, so that --help, --version and the
// start-up errors are seen.
#pragma once

// On Windows: attaches to the parent's console, if it has one, and reopens
// standard output and standard error on it, each only where it was not
// redirected to a file or pipe. Elsewhere, and on later calls, it does
// nothing.
void attach_parent_console();
