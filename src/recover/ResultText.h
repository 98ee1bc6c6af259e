#pragma once

#include <string>

#include "recover/EndCheck.h"
#include "recover/RecoverResult.h"

// What happened to one file, for people, from its result: "recovered", "not recovered:
// a file of that name already exists", ... The command line's --verbose lines and the
// window's list of problems say it the same way. A file written whole adds what the check of
// its end said, where recovery made it: "recovered; end checked: ends as a JPEG does".
std::string ResultText(const RecoverResult& result, const EndCheckVerdict& end = {});
