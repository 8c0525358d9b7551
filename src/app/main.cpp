/*
 * Passes the command line to quiltpad::run and exits with its status.
 */
#include "app/run.h"

int main(int argc, char** argv) { return quiltpad::run(argc, argv); }
