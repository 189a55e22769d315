/*
 * Starts the client; app_main ends the process and never returns.
 */
#include "run.h"

int main() { kiru::app_main(); }
