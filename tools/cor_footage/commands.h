// The commands of cor_footage, one a file, and what they share: the usage
// line, the JSON line, the check of the files named and the "WxH" option.
// Each command takes the program's own argc and argv (argv[1] its name) and
// answers its exit status: 0 done, 1 a failure named on standard error, 2
// bad arguments (with the usage), 3 no display where it needs one.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cor_footage {

int meta(int argc, char** argv);
int import(int argc, char** argv);
int recalibrate(int argc, char** argv);
int thumb(int argc, char** argv);
int exportVideo(int argc, char** argv);
int farsight(int argc, char** argv);

// The usage of every command on standard error; answers 2.
int Usage();

// One line of JSON, bytes that are no UTF-8 replaced.
std::string Json(const nlohmann::json& line);

// Each of `files` that is not there or cannot be read, named with the reason
// on standard error; true when there was one. A command given such a file
// does nothing.
bool namesUnreadable(const std::vector<std::string>& files);

// True when no word after the command starts with '-' but `option` at
// argv[optionAt] (nullptr: none): the commands that take files only read such
// a word as an unknown option.
bool onlyFiles(int argc, char** argv, const char* option = nullptr, int optionAt = 0);

// "WxH" with both sides in 2..8192.
bool parseSize(const std::string& v, int& width, int& height);

}  // namespace cor_footage
