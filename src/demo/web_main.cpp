// The entry point of the web page. The page calls it once the visitor has pressed start (the
// browser plays sound only after a click), with the data files in /data and, for ?trace=1,
// "--trace": the trace is collected in memory and offered as a download when the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "demo/demo.h"
#include "base/console.h"
#include "machine/trace.h"
#include "machine/program_end.h"
#include "browser/web_page.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--trace") == 0 && !trace_open("/retrace-trace.txt")) {
      console_print_error("retrace: cannot collect the trace\n");
      return 2;
    }
  }
  if (chdir("/data") != 0) {
    console_print_error("retrace: the page has no data folder\n");
    return 2;
  }
  web_page_start();
  run_demo();
  end_program(0);
}
