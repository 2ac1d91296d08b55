/* The window tests' name service: preloaded into the program and the web views' processes, it
 * writes every name they look up through getaddrinfo to the file $QUENLOW_LOOKUP_LOG, one a
 * line, and answers "no such name" for the names the tests make up (under "leak.test"), so none
 * of them reaches a DNS server. Every other name goes on to the system's resolver. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*lookup_function)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static const char made_up[] = ".leak.test";

static int is_made_up(const char* name) {
  const size_t length = strlen(name), suffix = sizeof made_up - 1;
  return length > suffix && strcmp(name + length - suffix, made_up) == 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result) {
  const lookup_function next = (lookup_function)dlsym(RTLD_NEXT, "getaddrinfo");
  const char* log = getenv("QUENLOW_LOOKUP_LOG");
  if (node != NULL && log != NULL) {
    /* One write per line, appended: lines of several threads and processes stay whole. */
    char line[1100];
    const int length = snprintf(line, sizeof line, "%.1024s\n", node);
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, line, (size_t)length) < 0) {
        /* Nothing to do: the test sees the name missing. */
      }
      close(fd);
    }
  }
  if (node != NULL && is_made_up(node)) return EAI_NONAME;
  return next(node, service, hints, result);
}
