/*
 * Hands the process's arguments to runEngine and exits with its status.
 */
#include "engine/worker/engine_main.h"

int main(int argc, char** argv) {
  return mqdz::runEngine(argc, argv);
}
