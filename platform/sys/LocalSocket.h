#pragma once

#include <string>

// AF_UNIX stream sockets at a path of any length. An address holds only 107 bytes of path, so a
// longer path (a long home folder) is reached through an opened descriptor of its folder,
// /proc/self/fd/<n>/<name>, which always fits when the file name does.
namespace vxsys
{
// A listening socket bound at path (a file there is replaced), the file made 0600; -1 with errno
// set when it cannot be made (ENAMETOOLONG: even the file name alone does not fit). folderFd is
// -1, or the folder's descriptor the socket was bound through: the socket reports its name
// through it, so it stays open for as long as the socket is used, and is then closed by the caller.
int ListenLocalSocket(const std::string &path, int &folderFd);

// A socket connected to the listener at path, non-blocking; -1 with errno set when nobody
// listens there or the connection cannot be made at once.
int ConnectLocalSocket(const std::string &path);
} // namespace vxsys
