#pragma once
// Runs a program as a user would: arguments, bytes on standard input, and
// standard output, standard error and the exit status captured.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out, err;
};

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `env` entries "NAME=value" are added to the environment of the child;
// `in_child` runs in it just before the program starts (same process ID).
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input = "",
                            const std::vector<std::string>& env = {},
                            const char* stdout_path = nullptr,
                            const std::function<void()>& in_child = {}) {
  char dir_template[] = "/tmp/gkrunXXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string in_path = dir + "/in", out_path = stdout_path ? stdout_path : dir + "/out",
                    err_path = dir + "/err";
  std::ofstream(in_path, std::ios::binary) << input;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    if (in_child) in_child();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (!stdout_path) r.out = ReadWhole(out_path);
  r.err = ReadWhole(err_path);
  std::remove(in_path.c_str());
  if (!stdout_path) std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  rmdir(dir.c_str());
  return r;
}

// The numbers of each line of a text, a row a line, without the words
// `skip` (the " & " between an inverse line's values).
inline std::vector<std::vector<double>> NumberRows(const std::string& text,
                                                   const char* skip = "&") {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (std::string w; words >> w;)
      if (w != skip) row.push_back(std::stod(w));
    rows.push_back(row);
  }
  return rows;
}
