/*
 * Serves two placeholder HTML pages: the checkout echoes the query's plan, email and trial, and
 * the reset page is fixed text. Every value taken from the request passes through escaped before
 * it reaches the markup.
 */
#include "webpages.h"

#include <httplib.h>

#include <string>

namespace morvane::standin {

namespace {

std::string escaped(const std::string &text)
{
    std::string html;
    // Both quote kinds are covered, so the result also fits inside attribute values.
    for (char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        case '\'': html += "&#39;"; break;
        default: html += c;
        }
    }
    return html;
}

std::string page(const std::string &title, const std::string &body)
{
    // Only the title is escaped here; body is inserted as markup, so callers build it from escaped
    // pieces such as row.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escaped(title)
        + "</title></head>\n<body style=\"font-family: sans-serif; margin: 3em\"><h1>" + escaped(title) + "</h1>\n"
        + body + "\n<p><small>Served by the Morvane stand-in: nothing here is real.</small></p></body></html>\n";
}

std::string row(const std::string &name, const std::string &value)
{
    return "<tr><th style=\"text-align: left\">" + escaped(name) + "</th><td>" + escaped(value) + "</td></tr>";
}

} // namespace

void installWebPages(httplib::Server &server)
{
    server.Get("/checkout", [](const httplib::Request &request, httplib::Response &response) {
        const std::string table = "<table>" + row("Plan", request.get_param_value("plan"))
            + row("E-mail", request.get_param_value("email"))
            + row("Trial", request.has_param("trial") ? "yes" : "no") + "</table>";
        response.set_content(page("Checkout", "<p>The checkout would take payment for this order:</p>" + table),
                             "text/html; charset=utf-8");
    });
    server.Get("/reset_password", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(page("Reset password", "<p>The service would send a code to reset the password.</p>"),
                             "text/html; charset=utf-8");
    });
}

} // namespace morvane::standin
