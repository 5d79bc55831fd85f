#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/taskmanager/ProcessGroup.h"

namespace cv {

// One row of the Processes table: a section heading, or a group (its index in the sample).
struct ProcessRow {
    std::string header;
    int group = -1;
    bool isHeader() const { return group < 0; }
};

// The rules of the Processes page: which groups pass the search, how they sort, the rows with
// their two headings, the summary line, heat levels and the texts of the cells.
namespace ProcessRows {

// Whether `a` sorts before `b` by `sortKey` ("name", "memory", else CPU) in that direction.
bool before(const ProcessGroup& a, const ProcessGroup& b, const std::string& sortKey, bool ascending);

// The rows: "Apps (n)", the passing applications, "Background processes (n)", the passing rest,
// each part sorted (stably).
std::vector<ProcessRow> build(const std::vector<ProcessGroup>& groups, std::string_view filter,
                              const std::string& sortKey, bool ascending);

// "CPU 12%  ·  Memory 3.2 GB of 16 GB in use  ·  412 processes", from every group.
std::string summary(const std::vector<ProcessGroup>& groups, uint64_t memoryUsed, uint64_t totalMemory);

// A process name as it is written: each bidirectional control (the embeddings, overrides and
// isolates, U+202A to U+202E and U+2066 to U+2069), which would reorder the characters after it,
// shown as a visible escape such as "[U+202E]". The name must be UTF-8.
std::string shownName(std::string_view name);

// The name with " (n windows)" from two windows on.
std::string nameText(const ProcessGroup& group);
std::string cpuText(double cpu);

// Heat levels 0 to 3 of the CPU and memory cells.
int cpuHeat(double cpu);
int memoryHeat(uint64_t bytes);

// Memory as the page shows it: megabytes below a decimal billion bytes, gigabytes from there.
std::string bytes(uint64_t byteCount);

}  // namespace ProcessRows

}  // namespace cv
