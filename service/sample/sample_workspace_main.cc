// tarn-sample-workspace [--force] DIR: makes the sample workspace in DIR.
#include <iostream>
#include <optional>
#include <string>

#include "command_line/program.h"
#include "service/sample/sample_workspace.h"

int main(int argc, char** argv) {
  command_line::Program program("tarn-sample-workspace", "[OPTION]... DIR",
                                "Makes the sample workspace in DIR (made when missing): folders, "
                                "documents with properties, pictures, and long and non-Latin "
                                "names.");
  bool force = false;
  std::string folder;
  program.app().add_option("DIR", folder);
  program.app().add_flag("--force", force,
                         "add it to a folder that holds other files, replacing none of them");
  program.SetFailureMeaning("the workspace could not be made");
  if (std::optional<int> status = program.Handle(argc, argv)) return *status;
  if (folder.empty()) return program.UsageError("no DIR given");
  const service::Status status = service::MakeSampleWorkspace(folder, force);
  if (!status.ok()) {
    std::cerr << program.name() << ": " << status.message() << '\n';
    return command_line::kExitFailure;
  }
  std::cout << "Sample workspace ready in " << folder << '\n';
  return command_line::kExitSuccess;
}
