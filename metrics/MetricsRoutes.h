// /metrics and /healthz of a program, on its own web server and behind the
// same access token as its pages (Prometheus sends it as a bearer token).
#pragma once

namespace kx::web {
class WebServer;
}

namespace kx::metrics {

class ProgramMetrics;

// /metrics answers the registry's scrape in the Prometheus text format, to
// the token or an admin's session (others get 403, audited).
// /healthz answers 200 "ok" while every health check passes, otherwise 503
// with the first failure's line. metrics is not owned and must outlive the
// server.
void addMetricsRoutes(web::WebServer& server, ProgramMetrics& metrics);

} // namespace kx::metrics
