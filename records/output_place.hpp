#pragma once
// Output files put in their place only once they are whole. A file is
// written beside its place under a name of its own (random, made with
// O_EXCL, so that no name planted there is ever followed or renamed), takes
// the old file's mode and, as far as this process may give them, its owner
// and group, and replaces it by a rename. A symbolic link is followed and
// its target replaced; a FIFO or a character device is written in place; a
// GIS driver writes into a private directory beside the place, from which
// the file and its sidecars are moved. Whatever a run leaves unfinished is
// removed, on SIGINT, SIGTERM and SIGHUP too.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

namespace records {

// What an output path names, its symbolic links followed.
struct OutputTarget {
  std::string path;  // the file that is written or replaced
  bool exists = false;
  struct stat st {};  // of path, when it exists
  bool in_place = false;  // a FIFO, a device or a descriptor's link: written, never replaced
  int descriptor = -1;    // this process's descriptor that the path names (/dev/stdout)
};

// @exception gk::Exception the links loop, or the path is a directory, a
// socket or a block device (a descriptor's link to a socket or pipe is
// taken), or cannot be looked at
OutputTarget FindOutputTarget(const std::string& path);

// From now on SIGINT, SIGTERM and SIGHUP (unless ignored) remove this
// process's unfinished files before it ends by the signal. Call it once,
// before any thread starts.
void RemoveUnfinishedOnSignals();

// A text output file: fd() takes the bytes, Commit() puts them in place.
// Without Commit nothing changes but what a FIFO or device already took.
class ReplacingFile {
 public:
  // @exception gk::Exception the file cannot be made or opened
  explicit ReplacingFile(const std::string& path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int fd() const { return fd_; }
  // @exception gk::Exception the data did not reach the disk, or the name
  void Commit();

 private:
  std::string shown_;  // the path as typed, for messages
  OutputTarget target_;
  std::string temp_;  // empty: written in place
  int fd_ = -1;
  int slot_ = -1;
};

// A GIS dataset of one main file and its sidecars (NAME.shp with NAME.shx,
// NAME.dbf, ...), written by a driver into a private directory beside the
// place and moved into it by Commit. A sidecar beside the place that does
// not belong to the dataset being replaced is never overwritten.
class ReplacingDataset {
 public:
  // sidecars: the endings the driver may write beside the main file (".dbf");
  // others: the main endings of other formats whose datasets may own such a
  // sidecar (".shp" owns a ".prj" too).
  // @exception gk::Exception the path is no regular file, or the
  // directory cannot be made
  ReplacingDataset(const std::string& path, std::string_view extension,
                   std::vector<std::string> sidecars, std::vector<std::string> others);
  ~ReplacingDataset();
  ReplacingDataset(const ReplacingDataset&) = delete;
  ReplacingDataset& operator=(const ReplacingDataset&) = delete;

  // Where the driver writes the main file.
  const std::string& WorkPath() const { return work_path_; }
  // The stem the files take in place (NAME of NAME.shp).
  const std::string& Stem() const { return stem_; }
  // @exception gk::Exception a sidecar is in the way, or a file cannot
  // reach the disk or its name
  void Commit();

 private:
  std::string shown_;
  OutputTarget target_;
  std::string extension_, stem_, dir_, work_dir_, work_path_;
  std::vector<std::string> sidecars_, others_;
  int slot_ = -1;
};

}  // namespace records
