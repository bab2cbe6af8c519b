#include "console/loop.h"
#include "site/fetch.h"
#include "system/startup.h"

int main() {
  startup::init();
  site::Usera();  // the console side's User-Agent is drawn once, at start
  console_loop::xunhuan();
  return 0;
}
