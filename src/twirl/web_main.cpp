// twirl in a web page: the system on the virtual PC, shown by the browser
// host. The page (src/hosts/web/index.html) loads it and hands it its
// options before main runs.
#include "demo/demo.h"
#include "hosts/web/web_host.h"

int main()
{
    static WebHost host;
    const RunReport report = run_host(host, demo_main);
    host.show_end(report);
    return report.exit_code;
}
