/*
 * Hands the command line to run_program and returns its status.
 */
#include "frame/frame.h"

int main(int argc, char** argv) { return gv::run_program(argc, argv); }
