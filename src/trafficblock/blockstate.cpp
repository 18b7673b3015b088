/*
 * Keeps the record of the request in force. For a Down request, record removes the file. For an Up
 * request it makes sure the folder exists and is a root-owned directory, then replaceFile writes
 * the request's text to a temporary file beside the record and renames it over the record.
 */
#include "trafficblock/blockstate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane::trafficblock::BlockState {

namespace {

std::string failure(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Writes `text` to a file beside `file` and moves it into place, so a reader never sees half of it.
std::optional<std::string> replaceFile(const std::string &text)
{
    const std::string temporary = std::string(file) + ".new";
    // O_NOFOLLOW refuses to open through a symbolic link at the temporary path, and O_TRUNC drops
    // whatever an earlier failed run left there.
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0)
        return failure("cannot write the block's record");
    const bool written = write(out, text.data(), text.size()) == ssize_t(text.size());
    // close is checked as well because it can report a failed write; on any failure the temporary
    // file is removed.
    if (close(out) != 0 || !written) {
        unlink(temporary.c_str());
        return failure("cannot write the block's record");
    }
    if (rename(temporary.c_str(), file) != 0)
        return failure("cannot put the block's record in place");
    return std::nullopt;
}

} // namespace

std::optional<std::string> record(const BlockRequest &request)
{
    if (request.action == BlockRequest::Action::Down) {
        // ENOENT counts as done: no record is exactly what a Down request asks for.
        if (unlink(file) != 0 && errno != ENOENT)
            return failure("cannot remove the block's record");
        return std::nullopt;
    }
    if (mkdir(folder, 0755) != 0 && errno != EEXIST)
        return failure("cannot make the block's folder");
    struct stat status {};
    // lstat does not follow links, so a symbolic link standing where the folder should be is
    // refused as not a directory.
    if (lstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != 0)
        return std::string("the block's folder ") + folder + " is not a folder of root's";
    return replaceFile(request.text());
}

} // namespace morvane::trafficblock::BlockState
