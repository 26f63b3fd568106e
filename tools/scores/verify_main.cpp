/** @file verify_main.cpp  vemraball-verify: the score server's verifier program. It reads a
 *  replay on its standard input, shuts itself in and plays it, and answers on its standard
 *  output as `vemraball-headless --replay` does (verifier.h). The server starts it for
 *  each submitted run; it links nothing of the server, so it starts quickly. */
#include "verify_worker.h"

#include <iostream>

int main(int argc, char**)
{
    if (argc > 1) {
        std::cerr << "usage: vemraball-verify < REPLAY (the score server starts it)\n";
        return 2;
    }
    return runVerifyWorker();
}
