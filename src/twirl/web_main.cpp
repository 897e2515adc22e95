// twirl in a web page: the system on the virtual PC, shown by the browser
// host. The page (src/hosts/web/index.html) loads it and hands it its
// options before main runs.
#include "demo/demo.h"
#include "hosts/web/web_host.h"

// A bad page parameter ends it at once with status 2, as a bad argument
// ends twirl-render; the page has shown the message.
int main()
{
    if (WebHost::script_refused()) {
        return 2;
    }
    static WebHost host;
    const RunReport report = run_host(host, demo_main);
    host.show_end(report);
    return report.exit_code;
}
