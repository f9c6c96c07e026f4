// The two routes of observation.
#include "metrics/MetricsRoutes.h"

#include "metrics/ProgramMetrics.h"
#include "webserver/WebServer.h"

namespace kx::metrics {

// Registers two handlers that work out their answer anew on each request, one from the registry
// and one from the health checks.
void addMetricsRoutes(web::WebServer& server, ProgramMetrics& metrics) {
    server.addRoute("/metrics", [&metrics, &server](const web::WebRequest& request) {
        // The whole program's figures: for admins and tools (the token).
        if (request.account && !request.account->isAdmin()) {
            // Only a request with a non-admin account gets here; one without an account goes on to
            // the scrape.
            server.recordRefusal(request, "", "", "metrics", "admins only");
            return web::WebReply{403, "text/plain; charset=utf-8", "admins only\n"};
        }
        return web::WebReply{200, kMetricsContentType, metrics.registry().scrape()};
    });
    server.addRoute("/healthz", [&metrics](const web::WebRequest&) {
        const std::string problem = metrics.health().problem();
        if (problem.empty())
            return web::WebReply{200, "text/plain; charset=utf-8", "ok\n"};
        // The status alone tells a probe of the failure; the body carries the failing check's line
        // for people.
        return web::WebReply{503, "text/plain; charset=utf-8", problem + "\n"};
    });
}

} // namespace kx::metrics
