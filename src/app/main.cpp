/** @file main.cpp  Entry point of the desktop game. */
#include "app/app.h"

int main() { return appMain(0); }
