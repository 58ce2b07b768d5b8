/*
 * Reads an import source as one stream of numbered lines across one or several files. The
 * constructor settles the file list and the format; next opens files lazily through openNext,
 * moves on at each end of file, drops a byte-order mark and CR, and skips blank lines.
 */
#include "tools/vkdb/source_reader.h"

#include <algorithm>
#include <stdexcept>

namespace vkdb {

namespace {

std::string lowerExtension(const std::filesystem::path& p)
{
    // extension() keeps the dot and is empty for a name without one, so the comparisons use ".tsv"
    // and ".jsonl".
    std::string e = p.extension().string();
    // Casting to unsigned char before tolower keeps bytes above 127 within tolower's defined
    // range.
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

} // namespace

SourceReader::SourceReader(const std::filesystem::path& source)
{
    std::error_code ec;
    // With ec the test does not throw; a missing path counts as no folder and then fails the
    // is_regular_file test.
    if (std::filesystem::is_directory(source, ec)) {
        // This iterator takes no error_code, so an unreadable folder throws
        // std::filesystem::filesystem_error.
        for (const auto& entry : std::filesystem::directory_iterator(source))
            if (entry.is_regular_file() && lowerExtension(entry.path()) == ".tsv")
                files_.push_back(entry.path());
        // Directory iteration order is unspecified; sorting the paths gives name order.
        std::sort(files_.begin(), files_.end());
        if (files_.empty())
            throw std::runtime_error("no .tsv files in folder '" + source.string() + "'");
        return;
    }
    if (!std::filesystem::is_regular_file(source, ec))
        throw std::runtime_error("source '" + source.string() + "' does not exist");
    const std::string ext = lowerExtension(source);
    // Only a single file can be JSONL; the folder branch returned earlier with the default Tsv.
    if (ext == ".jsonl")
        format_ = Format::Jsonl;
    else if (ext != ".tsv")
        throw std::runtime_error("source '" + source.string() + "' is neither a .tsv nor a .jsonl file");
    files_.push_back(source);
}

bool SourceReader::openNext()
{
    if (nextFile_ == files_.size())
        return false;
    // close and clear reset the stream, including the end-of-file flag of the previous file,
    // before the next one opens.
    in_.close();
    in_.clear();
    const auto& path = files_[nextFile_++];
    in_.open(path, std::ios::binary);
    if (!in_)
        throw std::runtime_error("cannot read '" + path.string() + "'");
    current_ = path.string();
    // Line numbers restart at each file.
    lineNo_ = 0;
    return true;
}

bool SourceReader::next(SourceLine& line)
{
    // The first call opens the first file; after the last file the stream stays open and openNext
    // keeps returning false.
    if (!in_.is_open() && !openNext())
        return false;
    for (;;) {
        std::string text;
        // A failed getline at end of file is the normal end of a file; only bad() is an error.
        if (!std::getline(in_, text)) {
            if (in_.bad())
                throw std::runtime_error("cannot read '" + current_ + "'");
            if (!openNext())
                return false;
            continue;
        }
        ++lineNo_;
        // The mark is dropped only from the first line of each file.
        if (lineNo_ == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        // Lines of only spaces and tabs are skipped but still counted, so numbers match the file's
        // own lines.
        if (text.find_first_not_of(" \t") == std::string::npos)
            continue;
        line.file = current_;
        line.number = lineNo_;
        line.text = std::move(text);
        return true;
    }
}

} // namespace vkdb
