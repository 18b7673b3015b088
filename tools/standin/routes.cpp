/*
 * Connects each endpoint to the HTTP server. installRoutes registers handlers that gather a Call
 * through answer (client address, path argument, the account behind the bearer token, the POST
 * form) and reply with send. readForm reads a POST body raw and parses it with parseMultipartForm.
 * installFallback adds catch-all JSON 404 handlers.
 */
#include "routes.h"

#include "accountbook.h"

#include <httplib.h>

#include <memory>
#include <optional>
#include <string>

namespace morvane::standin {

namespace {

void send(httplib::Response &response, const Answer &answer)
{
    response.status = answer.status;
    response.set_content(answer.body.dump(), "application/json");
}

std::optional<std::string> bearerToken(const httplib::Request &request)
{
    const std::string authorization = request.get_header_value("Authorization");
    const std::string scheme = "Bearer ";
    // The scheme is matched case-sensitively with its single space; whatever follows, even
    // nothing, is the token.
    if (!authorization.starts_with(scheme))
        return std::nullopt;
    return authorization.substr(scheme.size());
}

// httplib would take a multipart body apart itself while reading it; with the content type out
// of its sight it hands over the bytes as sent, and the form is read here in the client's way.
std::optional<FormFields> readForm(const httplib::Request &request, const httplib::ContentReader &reader)
{
    const std::optional<std::string> boundary = boundaryOf(request.get_header_value("Content-Type"));
    // Every Content-Type value is lifted out, not just the first, because the headers form a
    // multimap; the boundary was read above, before they vanish.
    auto &headers = const_cast<httplib::Headers &>(request.headers); // the server's own request
    httplib::Headers contentTypes;
    for (auto found = headers.find("Content-Type"); found != headers.end(); found = headers.find("Content-Type")) {
        contentTypes.insert(*found);
        headers.erase(found);
    }
    std::string body;
    reader([&body](const char *data, size_t length) {
        body.append(data, length);
        return true;
    });
    // The headers go back before any return, so the rest of the handling sees the request as sent.
    headers.merge(contentTypes);
    if (!boundary)
        return std::nullopt;
    return parseMultipartForm(body, *boundary);
}

Answer unreadableForm()
{
    const std::string message = "The request must carry a multipart/form-data body.";
    return {400, {{"errors", {{"body", {message}}}}, {"message", message}}};
}

// The answer of one endpoint to one request; `form` is nothing for a GET.
Answer answer(const Endpoint &endpoint, const AccountBook &accounts, const httplib::Request &request,
              std::optional<FormFields> form)
{
    Call call;
    call.remoteAddress = request.remote_addr;
    // matches[1] is the path's tail captured by patternFor's (.+); plain paths have no capture.
    if (request.matches.size() > 1)
        call.argument = request.matches[1];
    // The token is checked before the form, so a POST without a valid token is answered as logged
    // out even when its body is unreadable.
    if (endpoint.needsToken) {
        const std::optional<std::string> token = bearerToken(request);
        const std::optional<std::string> account = token ? accounts.accountOf(*token) : std::nullopt;
        if (!account)
            return loggedOut();
        call.account = *account;
    }
    if (endpoint.method == Endpoint::Method::post) {
        if (!form)
            return unreadableForm();
        call.form = std::move(*form);
    }
    return endpoint.answer(call);
}

std::string patternFor(const Endpoint &endpoint)
{
    // A path ending in a slash takes any non-empty tail, so a/ becomes /api/a/(.+); a path without
    // one must match exactly.
    return "/api/" + endpoint.path + (endpoint.path.ends_with('/') ? "(.+)" : "");
}

} // namespace

void installRoutes(httplib::Server &server, std::vector<Endpoint> endpoints, const AccountBook &accounts)
{
    for (Endpoint &each : endpoints) {
        // Shared so that each handler of the endpoint holds it. accounts is captured by reference
        // and must outlive the server.
        const auto endpoint = std::make_shared<const Endpoint>(std::move(each));
        const std::string pattern = patternFor(*endpoint);
        if (endpoint->method == Endpoint::Method::get) {
            server.Get(pattern, [endpoint, &accounts](const httplib::Request &request, httplib::Response &response) {
                send(response, answer(*endpoint, accounts, request, std::nullopt));
            });
            continue;
        }
        server.Post(pattern, [endpoint, &accounts](const httplib::Request &request, httplib::Response &response,
                                                   const httplib::ContentReader &reader) {
            send(response, answer(*endpoint, accounts, request, readForm(request, reader)));
        });
        // A POST without a body never reaches the route above.
        server.Post(pattern, [endpoint, &accounts](const httplib::Request &request, httplib::Response &response) {
            send(response, answer(*endpoint, accounts, request, std::nullopt));
        });
    }
}

void installFallback(httplib::Server &server)
{
    const auto notFound = [](const httplib::Request &, httplib::Response &response) {
        send(response, {404, {{"message", "There is nothing at this address."}}});
    };
    server.Get(".*", notFound).Post(".*", notFound).Put(".*", notFound).Patch(".*", notFound).Delete(".*", notFound);
}

} // namespace morvane::standin
