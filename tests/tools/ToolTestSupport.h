#pragma once
// Running a built tool of <build>/tools as its own process, with an
// environment of the test's choosing, and fake Linux programs on its PATH
// that record how they were called.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Foundation/NSFileHandle.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSTask.h"
#include "Support/TestSupport.h"

namespace zrtest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// A scratch tree for one test: a platform root, a folder of fake programs
// put first on the tools' PATH, and the record the fakes append to.
class ToolSandbox {
public:
    ToolSandbox() {
        environment_ = NSProcessInfo::processInfo()->environment();
        environment_["ZR_PLATFORM_ROOT"] = root();
        environment_["PATH"] = (dir_ / "bin") + ":" + binaryDir() + "/tools:/usr/bin:/bin";
        environment_["FAKE_LOG"] = dir_ / "calls";
    }

    std::string root() const { return dir_ / "root"; }
    std::string path(const std::string& name) const { return dir_ / name; }
    void setEnv(const std::string& name, const std::string& value) { environment_[name] = value; }

    // A fake program: it appends "<name> <arguments>" to the record, then
    // runs `script` under /bin/sh.
    void addProgram(const std::string& name, const std::string& script = "exit 0") {
        ASSERT_TRUE(writeFile(dir_ / ("bin/" + name),
                              "#!/bin/sh\necho \"" + name + " $*\" >> \"$FAKE_LOG\"\n" + script + "\n", 0755));
    }
    // The recorded calls, one a line.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::string text = readFile(dir_ / "calls"), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

    ToolRun run(const std::string& tool, const std::vector<std::string>& arguments) {
        return runProgram(binaryDir() + "/tools/" + tool, arguments);
    }
    // A command line through bash, the way the programs run their pipelines.
    ToolRun runShell(const std::string& command) { return runProgram("/bin/bash", {"-c", command}); }

private:
    ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
        ToolRun result;
        auto task = NSTask::create();
        task->setLaunchPath(program);
        task->setArguments(arguments);
        task->setEnvironment(environment_);
        const std::string out = dir_ / "stdout", err = dir_ / "stderr";
        writeFile(out, "");
        writeFile(err, "");
        task->setStandardOutput(NSFileHandle::fileHandleForWritingAtPath(out));
        task->setStandardError(NSFileHandle::fileHandleForWritingAtPath(err));
        EXPECT_TRUE(task->run()) << program;
        task->waitUntilExit();
        result.status = task->terminationStatus();
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    TempDir dir_;
    std::map<std::string, std::string> environment_;
};

}  // namespace zrtest
