#include "output_place.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors.hpp"

namespace records {

namespace {

std::string Reason() { return std::strerror(errno); }

// "dir/" of "dir/name", "" of "name".
std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// ---- what is unfinished, for the signal handler ----
//
// A few fixed slots, each the name of a temporary file or directory of this
// process (pointing into its owner's string) or null: the handler reads
// them without a lock.
struct Unfinished {
  std::atomic<bool> taken{false};
  std::atomic<bool> directory{false};
  std::atomic<const char*> path{nullptr};  // set last, cleared first
};
constexpr int kSlots = 16;
Unfinished unfinished[kSlots];

int Remember(const std::string& path, bool directory) {
  for (int i = 0; i < kSlots; ++i) {
    bool free = false;
    if (!unfinished[i].taken.compare_exchange_strong(free, true)) continue;
    unfinished[i].directory.store(directory);
    unfinished[i].path.store(path.c_str());
    return i;
  }
  return -1;  // more at once than a run makes: only the signal's cleanup misses it
}

void Forget(int& slot) {
  if (slot >= 0) {
    unfinished[slot].path.store(nullptr);
    unfinished[slot].taken.store(false);
  }
  slot = -1;
}

// Removes a directory of this process and the files in it (a driver makes
// no directories inside). Only system calls: a signal handler runs it.
void RemoveDirectory(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buf[4096];
    for (;;) {
      const long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode, offset, record length, type, name
        unsigned short length;
        std::memcpy(&length, buf + at + 16, sizeof length);
        const char* name = buf + at + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(fd, name, 0);
        at += length;
      }
    }
    close(fd);
  }
  rmdir(path);
}

void RemoveUnfinished(const Unfinished& u) {
  const char* path = u.path.load();
  if (!path) return;
  if (u.directory.load())
    RemoveDirectory(path);
  else
    unlink(path);
}

extern "C" void OnEndingSignal(int sig) {
  for (const Unfinished& u : unfinished) RemoveUnfinished(u);
  std::signal(sig, SIG_DFL);
  raise(sig);  // delivered as the handler returns: the run ends by its signal
}

// The mode a new file takes: 0666 less the umask (read without changing it).
mode_t NewFileMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

// Gives a new file the old one's owner, group and mode as far as this
// process may (the set-ID bits only with the owner or group they belong
// to), or a new file's mode; then its data to the disk.
void Settle(int fd, const struct stat* old, const std::string& shown) {
  mode_t mode = NewFileMode();
  if (old) {
    mode = old->st_mode & 07777;
    if (fchown(fd, old->st_uid, old->st_gid) != 0) {
      mode &= ~S_ISUID;
      if (fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) mode &= ~S_ISGID;
    }
  }
  (void)!fchmod(fd, mode);
  if (fsync(fd) != 0 && errno != EINVAL) throw gk::Exception("cannot write " + shown + ": " + Reason());
}

void Close(int& fd, const std::string& shown) {
  const int r = close(fd);
  fd = -1;
  if (r != 0 && errno != EINTR) throw gk::Exception("cannot write " + shown + ": " + Reason());
}

void RefuseUnwritable(const OutputTarget& t, const std::string& shown) {
  // Replacing a file by rename would pass over its own write permission.
  if (t.exists && faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0)
    throw gk::Exception("cannot write " + shown + ": " + Reason());
}

const char* KindOf(mode_t mode) {
  return S_ISFIFO(mode)   ? "a FIFO"
         : S_ISCHR(mode)  ? "a character device"
         : S_ISSOCK(mode) ? "a socket"
         : S_ISREG(mode)  ? "a descriptor's link"
                          : "not a regular file";
}

// Whether the link at path is one of /proc's, whatever names its folder.
std::string RealDirOf(const std::string& path) {
  const std::string dir = DirOf(path);
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (!real) return "";
  std::string r = real;
  std::free(real);
  return r;
}
bool InProc(const std::string& path) { return RealDirOf(path).starts_with("/proc/"); }

// N of this process's /proc/PID/fd/N, or -1.
int OwnDescriptor(const std::string& path) {
  if (RealDirOf(path) != "/proc/" + std::to_string(getpid()) + "/fd") return -1;
  const std::string n = BaseOf(path);
  if (n.empty() || n.size() > 8 || n.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::stoi(n);
}

}  // namespace

OutputTarget FindOutputTarget(const std::string& path) {
  OutputTarget t;
  std::string p = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) throw gk::Exception("cannot write " + path + ": " + Reason());
      t.path = p;  // a new file (where a dangling link points, too)
      return t;
    }
    if (S_ISLNK(st.st_mode) && InProc(p)) {
      // A descriptor's own link (/dev/stdout, /dev/fd/N): what it stands for
      // is written in place, whatever it is.
      if (stat(p.c_str(), &st) != 0) throw gk::Exception("cannot write " + path + ": " + Reason());
      t.path = p;
      t.exists = true;
      t.st = st;
      t.in_place = true;
      t.descriptor = OwnDescriptor(p);  // standard output as a socket too
      return t;
    }
    if (S_ISLNK(st.st_mode)) {
      if (links >= 40)
        throw gk::Exception("cannot write " + path + ": " + std::strerror(ELOOP));
      std::string to(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = readlink(p.c_str(), to.data(), to.size());
      if (n < 0) throw gk::Exception("cannot write " + path + ": " + Reason());
      to.resize(static_cast<std::size_t>(n));
      p = !to.empty() && to[0] == '/' ? to : DirOf(p) + to;
      continue;
    }
    const char* refused = S_ISDIR(st.st_mode)    ? "it is a directory"
                          : S_ISSOCK(st.st_mode) ? "it is a socket"
                          : S_ISBLK(st.st_mode)  ? "it is a block device"
                                                 : nullptr;
    if (refused) throw gk::Exception("cannot write " + path + ": " + refused);
    t.path = p;
    t.exists = true;
    t.st = st;
    t.in_place = !S_ISREG(st.st_mode);
    return t;
  }
}

void RemoveUnfinishedOnSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // nohup's SIGHUP stays ignored
    struct sigaction now {};
    now.sa_handler = OnEndingSignal;
    sigemptyset(&now.sa_mask);
    sigaction(sig, &now, nullptr);
  }
}

ReplacingFile::ReplacingFile(const std::string& path)
    : shown_(path), target_(FindOutputTarget(path)) {
  if (target_.in_place) {
    // A FIFO or a device takes the bytes as they come: a reader of the FIFO
    // gets them, /dev/null stays /dev/null; standard output named by its
    // link is appended to, as the shell left it.
    fd_ = target_.descriptor >= 0
              ? fcntl(target_.descriptor, F_DUPFD_CLOEXEC, 0)
              : open(target_.path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw gk::Exception("cannot write " + shown_ + ": " + Reason());
    return;
  }
  RefuseUnwritable(target_, shown_);
  temp_ = DirOf(target_.path) + ".gkconv-XXXXXX";
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const std::string why = Reason();
    temp_.clear();
    throw gk::Exception("cannot create " + shown_ + ": " + why);
  }
  slot_ = Remember(temp_, false);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
  Forget(slot_);
}

void ReplacingFile::Commit() {
  if (temp_.empty()) {
    Close(fd_, shown_);
    return;
  }
  Settle(fd_, target_.exists ? &target_.st : nullptr, shown_);
  Close(fd_, shown_);
  if (rename(temp_.c_str(), target_.path.c_str()) != 0)
    throw gk::Exception("cannot write " + shown_ + ": " + Reason());
  temp_.clear();
  Forget(slot_);
}

ReplacingDataset::ReplacingDataset(const std::string& path, std::string_view extension,
                                   std::vector<std::string> sidecars,
                                   std::vector<std::string> others)
    : shown_(path),
      target_(FindOutputTarget(path)),
      extension_(extension),
      sidecars_(std::move(sidecars)),
      others_(std::move(others)) {
  if (target_.in_place)
    throw gk::Exception("cannot write " + shown_ + ": it is " + KindOf(target_.st.st_mode) +
                        ", and a " + extension_ + " file is written whole: say a file name");
  RefuseUnwritable(target_, shown_);
  dir_ = DirOf(target_.path);
  const std::string base = BaseOf(target_.path);
  if (base.size() > extension_.size() && base.ends_with(extension_))
    stem_ = base.substr(0, base.size() - extension_.size());
  else if (!sidecars_.empty())
    throw gk::Exception("cannot write " + shown_ + ": its files take their names from NAME" +
                        extension_ + ": say a name that ends in " + extension_);
  else
    stem_ = base;
  work_dir_ = dir_ + ".gkconv-XXXXXX";
  if (!mkdtemp(work_dir_.data())) {
    const std::string why = Reason();
    work_dir_.clear();
    throw gk::Exception("cannot create " + shown_ + ": " + why);
  }
  slot_ = Remember(work_dir_, true);
  work_path_ = work_dir_ + "/" + base;
}

ReplacingDataset::~ReplacingDataset() {
  if (!work_dir_.empty()) RemoveDirectory(work_dir_.c_str());
  Forget(slot_);
}

void ReplacingDataset::Commit() {
  const std::string fail = "cannot write " + shown_ + ": ";
  if (!Exists(work_path_)) throw gk::Exception(fail + "the driver wrote no file");
  // The dataset's files as the driver left them, the main one last.
  std::vector<std::string> endings;
  for (const std::string& s : sidecars_)
    if (Exists(work_dir_ + "/" + stem_ + s)) endings.push_back(s);
  // A sidecar in place belongs to the dataset being replaced only when the
  // main file is there and no other dataset of that name may own it.
  std::string owner;
  for (const std::string& o : others_)
    if (owner.empty() && Exists(dir_ + stem_ + o)) owner = dir_ + stem_ + o;
  const bool replacing = target_.exists && owner.empty();
  for (const std::string& s : endings) {
    const std::string in_place = dir_ + stem_ + s;
    if (!replacing && Exists(in_place))
      throw gk::Exception(fail + in_place + " is in the way: it is not part of " +
                          shown_ +
                          (owner.empty() ? "" : " (" + owner + " may own it)") +
                          "; move it away or choose another name");
  }
  endings.push_back("");
  for (const std::string& s : endings) {
    const std::string from = s.empty() ? work_path_ : work_dir_ + "/" + stem_ + s;
    const std::string to = s.empty() ? target_.path : dir_ + stem_ + s;
    struct stat old {};
    const bool had = lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    int fd = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw gk::Exception(fail + Reason());
    try {
      Settle(fd, had ? &old : target_.exists ? &target_.st : nullptr, shown_);
    } catch (...) {
      close(fd);
      throw;
    }
    Close(fd, shown_);
  }
  for (const std::string& s : endings) {
    const std::string from = s.empty() ? work_path_ : work_dir_ + "/" + stem_ + s;
    const std::string to = s.empty() ? target_.path : dir_ + stem_ + s;
    if (rename(from.c_str(), to.c_str()) != 0) throw gk::Exception(fail + Reason());
  }
  // The old dataset's sidecars that the new one has not (an index of the
  // old points) go with it.
  if (replacing)
    for (const std::string& s : sidecars_)
      if (std::find(endings.begin(), endings.end(), s) == endings.end())
        unlink((dir_ + stem_ + s).c_str());
  RemoveDirectory(work_dir_.c_str());
  work_dir_.clear();
  Forget(slot_);
}

}  // namespace records
