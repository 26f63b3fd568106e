/** @file verify_worker.h  The server's own verifier: `vemraball-scores --verify-worker`
 *  plays the replay on its standard input with the game's replay player and answers as
 *  `vemraball-headless --replay` does (see verifier.h). */
#pragma once

/** True when this build holds the replay player. */
bool haveBuiltInVerifier();

/** The worker's whole life: returns the process's exit code. */
int runVerifyWorker();
