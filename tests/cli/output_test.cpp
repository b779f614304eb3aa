// --output FILE as an attacker and a careless user meet it: a run changes
// FILE (and its own sidecars) and nothing else, only once it is whole; it
// never follows a name planted beside FILE, writes FIFOs and devices in
// place, keeps the old file's mode, and leaves nothing when it fails or is
// interrupted.

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "run.hpp"

namespace {

// The window's line of the forward window's example point.
const char kPoint[] = "55 45 0 37 37 0 39 6\n";
const char kLine[] = "55 45 0  37 37 0  6181703.449  7 413135.320\n";

RunResult Gkconv(const std::vector<std::string>& args, const std::string& input = kPoint,
                 const std::function<void()>& in_child = {}, const char* stdout_path = nullptr) {
  return RunProgram(GKCONV_PATH, args, input, {"LC_ALL=C"}, stdout_path, in_child);
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Points a batch takes a while over: id, latitude, longitude.
std::string ManyPoints(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "P" + std::to_string(i) + " 55." + std::to_string(100000 + i) + " 37.5\n";
  return text;
}

class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/gkoutXXXXXX";
    dir_ = mkdtemp(dir);
  }
  void TearDown() override { RunProgram("/bin/rm", {"-rf", dir_}); }

  // Every name in the folder, hidden ones too, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

using FileNames = std::vector<std::string>;

// The formats a run can write, each with the files it makes.
struct Target {
  const char* file;
  std::vector<std::string> args;  // besides --batch and -o FILE
  FileNames made;                     // the files of the dataset
};

std::vector<Target> Targets(bool batch_of_ids) {
  std::vector<std::string> ids;
  if (batch_of_ids) ids = {"--columns", "id=1,lat=2,lon=3", "--dd", "--cm", "39"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = ids;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<Target> t = {{"out.txt", with({"--format", "legacy"}), {"out.txt"}}};
#ifdef GK_WITH_GEODESY
  t.push_back({"out.geojson", with({"--datum", "wgs84"}), {"out.geojson"}});
#endif
#ifdef GK_WITH_GDAL
  t.push_back({"out.gpkg", with({}), {"out.gpkg"}});
  t.push_back({"out.shp", with({}), {"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}});
  t.push_back({"out.fgb", with({}), {"out.fgb"}});
  t.push_back({"out.csv", with({}), {"out.csv", "out.csvt", "out.prj"}});
  t.push_back({"out.dxf", with({}), {"out.dxf"}});
#endif
  return t;
}

std::vector<std::string> Args(const Target& t, const std::string& path) {
  std::vector<std::string> args = {"forward", "--batch", "-o", path};
  args.insert(args.end(), t.args.begin(), t.args.end());
  return args;
}

// Names that an earlier gkconv made from its process ID, planted as links
// to a victim's file before the run starts: none is followed or renamed.
TEST_F(OutputTest, NamesPlantedBesideTheFileAreNeverFollowed) {
  const std::string victim = Path("victim");
  for (const Target& t : Targets(false)) {
    RunProgram("/bin/sh", {"-c", "rm -rf " + dir_ + "/* " + dir_ + "/.gk*"});
    Write(victim, "secret\n");
    chmod(victim.c_str(), 0600);
    const std::string out = Path(t.file);
    std::vector<std::string> planted;
    const RunResult r = Gkconv(Args(t, out), kPoint, [&] {
      const std::string prefix = Path(".gkconv-" + std::to_string(getpid()) + "-out");
      for (const char* ending : {"", ".txt", ".geojson", ".gpkg", ".gpkg-journal", ".shp", ".shx",
                                 ".dbf", ".prj", ".cpg", ".fgb", ".csv", ".csvt", ".dxf",
                                 ".dxf.tmp"})
        (void)!symlink(victim.c_str(), (prefix + ending).c_str());
    });
    EXPECT_EQ(r.status, 0) << t.file << ": " << r.err;
    EXPECT_EQ(ReadWhole(victim), "secret\n") << t.file;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0) << t.file;
    EXPECT_GT(st.st_size, 0) << t.file;
    // The planted links are still there, and nothing else is new.
    FileNames names = Listing();
    std::erase_if(names, [](const std::string& n) { return n.starts_with(".gkconv-"); });
    FileNames expected = t.made;
    expected.push_back("victim");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << t.file;
    EXPECT_EQ(Listing().size(), expected.size() + 15) << t.file;
  }
}

// A run that cannot write its whole file (a file size limit stands in for a
// full disk) fails with one message, and leaves FILE as it was and nothing
// beside it, on one thread and on four.
TEST_F(OutputTest, AFullDiskKeepsTheOldFile) {
  const std::string points = ManyPoints(20000);
  for (const char* jobs : {"1", "4"})
    for (const Target& t : Targets(true)) {
      RunProgram("/bin/sh", {"-c", "rm -rf " + dir_ + "/* " + dir_ + "/.gk*"});
      const std::string out = Path(t.file);
      Write(out, "old\n");
      std::vector<std::string> args = Args(t, out);
      args.insert(args.end(), {"-j", jobs});
      const RunResult r = Gkconv(args, points, [] {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        const rlimit limit{64 << 10, 64 << 10};
        setrlimit(RLIMIT_FSIZE, &limit);
      });
      EXPECT_EQ(r.status, 1) << t.file << " -j " << jobs;
      EXPECT_TRUE(r.err.starts_with("gkconv: cannot write")) << t.file << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << t.file << ": " << r.err;
      EXPECT_EQ(ReadWhole(out), "old\n") << t.file << " -j " << jobs;
      EXPECT_EQ(Listing(), FileNames{t.file}) << t.file << " -j " << jobs;
    }
}

// SIGINT, SIGTERM or SIGHUP in the middle of a run: it ends by the signal,
// FILE stays as it was (or absent), and nothing of the run is left.
TEST_F(OutputTest, AnInterruptedRunLeavesNothing) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int turn = 0;
  for (const Target& t : Targets(true)) {
    const int sig = signals[turn % 3];
    const bool had_file = turn++ % 2 == 0;
    RunProgram("/bin/sh", {"-c", "rm -rf " + dir_ + "/* " + dir_ + "/.gk*"});
    const std::string out = Path(t.file);
    if (had_file) Write(out, "old\n");
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      close(in[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::vector<std::string> args = Args(t, out);
      std::vector<char*> argv{const_cast<char*>(GKCONV_PATH)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(GKCONV_PATH, argv.data());
      _exit(127);
    }
    close(in[0]);
    // Points until the run has begun its file (a layer's comes with the
    // first chunk of points), then the signal.
    const std::string points = ManyPoints(5000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto begun = [&] {
      for (const std::string& n : Listing())
        if (n.starts_with(".gkconv-")) return true;
      return false;
    };
    while (!begun() && std::chrono::steady_clock::now() < deadline)
      ASSERT_EQ(write(in[1], points.data(), points.size()), static_cast<ssize_t>(points.size()));
    EXPECT_TRUE(begun()) << t.file;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, sig);
    // A line now and then until it has ended: ThreadSanitizer's runtime
    // holds a signal back until a blocked read returns.
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    int wstatus = 0;
    for (int i = 0; i < 100 && waitpid(pid, &wstatus, WNOHANG) == 0; ++i) {
      (void)!write(in[1], "P 55.5 37.5\n", 12);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(in[1]);
    if (waitpid(pid, &wstatus, WNOHANG) == 0) waitpid(pid, &wstatus, 0);
    std::signal(SIGPIPE, old_pipe);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << t.file << " " << wstatus;
    EXPECT_EQ(Listing(), had_file ? FileNames{t.file} : FileNames{}) << t.file << " signal " << sig;
    if (had_file) {
      EXPECT_EQ(ReadWhole(out), "old\n") << t.file;
    }
  }
}

// Things that are not a regular file are written as they are: a FIFO's
// reader gets the whole output, a character device stays one, standard
// output named by its link is standard output, "-" is standard output, and
// a symbolic link stays while its target is replaced.
TEST_F(OutputTest, FifosDevicesAndLinksAreWrittenThrough) {
  const std::vector<std::string> legacy = {"forward", "--batch", "--format", "legacy", "-o"};
  auto with = [&](const std::string& path) {
    std::vector<std::string> args = legacy;
    args.push_back(path);
    return args;
  };
  {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string points = std::string(kPoint) + kPoint + kPoint;
    const RunResult r = Gkconv(with(fifo), points);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got(4096, '\0');
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, std::string(kLine) + kLine + kLine);
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  {
    // /dev/null and /dev/stdout: as root in a mount namespace of its own,
    // whose /dev a regression may replace without harm; standard output,
    // named by its link, is a file that already holds a line.
    const std::string stdout_file = Path("stdout");
    Write(stdout_file, "before\n");
    const std::string run = "\"$0\" forward --batch --format legacy -o /dev/null < \"$1\" && "
                            "stat -c %F /dev/null && "
                            "\"$0\" forward --batch --format legacy -o /dev/stdout < \"$1\" "
                            ">> \"$2\" && stat -c %F /dev/stdout";
    const std::string script =
        geteuid() == 0 ? "unshare -m sh -c 'mount -t tmpfs none /dev && mknod -m 666 /dev/null "
                         "c 1 3 && ln -s /proc/self/fd/1 /dev/stdout && " + run + "' \"$0\" "
                         "\"$1\" \"$2\""
                       : run;
    Write(Path("point"), kPoint);
    const RunResult r =
        RunProgram("/bin/sh", {"-c", script, GKCONV_PATH, Path("point"), stdout_file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "character special file\nsymbolic link\n") << r.err;
    EXPECT_EQ(ReadWhole(stdout_file), std::string("before\n") + kLine);
    // /dev/fd/N the same way, here where a regression fails to make a file.
    const int fd = open(stdout_file.c_str(), O_WRONLY | O_APPEND);
    const RunResult fd_run = Gkconv(with("/dev/fd/1"), kPoint, [fd] { dup2(fd, 1); });
    close(fd);
    EXPECT_EQ(fd_run.status, 0) << fd_run.err;
    EXPECT_EQ(ReadWhole(stdout_file), std::string("before\n") + kLine + kLine);
  }
  {
    const RunResult r = Gkconv(with("-"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kLine);
  }
  {
    const std::string target = Path("target.txt"), link = Path("link.txt");
    Write(target, "old\n");
    chmod(target.c_str(), 0640);
    ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
    const RunResult r = Gkconv(with(link));
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadWhole(target), kLine);
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(Listing(), (FileNames{"fifo", "link.txt", "point", "stdout", "target.txt"}));
}

// The new file takes the old one's mode (and, for root, owner and group); a
// new file 0666 less the umask; a name as long as the file system takes.
TEST_F(OutputTest, TheOldModeAndOwnerStay) {
  for (const Target& t : Targets(false)) {
    RunProgram("/bin/sh", {"-c", "rm -rf " + dir_ + "/* " + dir_ + "/.gk*"});
    const std::string out = Path(t.file);
    Write(out, "old\n");
    chmod(out.c_str(), 0600);
    const bool root = geteuid() == 0;
    if (root) {
      ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
    }
    const RunResult r = Gkconv(Args(t, out));
    EXPECT_EQ(r.status, 0) << t.file << ": " << r.err;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << t.file;
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << t.file;
      EXPECT_EQ(st.st_gid, 65534u) << t.file;
    }
    // A new file, under umask 027.
    const std::string fresh = Path(std::string("new-") + t.file);
    EXPECT_EQ(Gkconv(Args(t, fresh), kPoint, [] { umask(027); }).status, 0) << t.file;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << t.file;
  }
  const std::string long_name = Path(std::string(250, 'a') + ".txt");
  const RunResult r = Gkconv({"forward", "--batch", "--format", "legacy", "-o", long_name});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadWhole(long_name), kLine);
}

#ifdef GK_WITH_GDAL
// NAME.prj of a Shapefile is never taken over by NAME.csv beside it, nor a
// lone sidecar by a new dataset; a dataset's own sidecars are replaced with
// it, and an old index that the new one lacks goes.
TEST_F(OutputTest, ASidecarOfAnotherDatasetIsLeftAlone) {
  const std::string shp = Path("out.shp"), csv = Path("out.csv"), prj = Path("out.prj");
  ASSERT_EQ(Gkconv({"forward", "--batch", "-o", shp}).status, 0);
  const std::string shapefile_prj = ReadWhole(prj);
  RunResult r = Gkconv({"forward", "--batch", "-o", csv});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "gkconv: cannot write " + csv + ": " + prj +
                       " is in the way: it is not part of " + csv + " (" + shp +
                       " may own it); move it away or choose another name.\n");
  EXPECT_EQ(ReadWhole(prj), shapefile_prj);
  Write(Path("out.qix"), "an index of the old points");
  r = Gkconv({"forward", "--batch", "-o", shp}, std::string(kPoint) + kPoint);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(), (FileNames{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}));

  const std::string lone = Path("lone.csvt");
  Write(lone, "someone's types");
  r = Gkconv({"forward", "--batch", "-o", Path("lone.csv")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadWhole(lone), "someone's types");
  EXPECT_FALSE(access(Path("lone.csv").c_str(), F_OK) == 0);
}
#endif

}  // namespace
