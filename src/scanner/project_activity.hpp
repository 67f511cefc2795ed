#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dir_listing.hpp"
#include "platform/file_status.hpp"

namespace clearvane {

// Follows a depth-first walk and finds, for each candidate, when its project last changed:
// the newest modification time of the project's folders and of its marker and lock files,
// leaving out folders named like artifacts (and everything below them) and whatever the walk
// does not enter (candidates, version-control metadata, excluded and guarded places).
// The project is the nearest folder above the candidate that holds a project marker or
// version-control metadata, else the candidate's own folder.
class ProjectActivity {
  public:
    struct Note {
        double newest = 0.0;  // 0 when unknown
        std::string path;     // the project's folder as the walk formed it
    };

    // The walk visits `folder` at `depth` (the root is 0) and has listed it; every folder
    // visited before at this depth or deeper is done. `artifact_like`: the folder's name is
    // that of an artifact folder. `excluded` says which of its files the user excluded.
    void enter(std::size_t depth, bool artifact_like, const std::filesystem::path& folder,
               const FileStatus& status, const std::vector<DirEntry>& listing,
               const std::function<bool(const std::filesystem::path::string_type&)>& excluded);

    // The result at `slot` was found in the folder entered last.
    void note(std::size_t slot);

    // Ends the walk: every result noted has its project's time.
    void finish();

    // By result slot; a slot never noted is empty.
    std::vector<Note>& notes() { return notes_; }

  private:
    struct Node {
        std::size_t depth = 0;
        bool counts = true;         // its times belong to the project above
        bool project_root = false;  // holds project markers or version-control metadata
        double newest = 0.0;        // of the folder and the counted ones below it so far
        std::string path;
        std::vector<std::size_t> waiting;  // result slots of this project
    };

    void close(std::size_t depth);

    std::vector<Node> branch_;
    std::vector<Note> notes_;
    std::filesystem::path current_;
};

}  // namespace clearvane
