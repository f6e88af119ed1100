#include "app/demo_scene.h"
#include "app/harness.h"

int main(int argc, char** argv) {
  return app::harnessMain(argc, argv, app::openDemoScene);
}
