#include <charconv>
#include <cstdint>
#include <limits>
#include <ostream>

#include "engine/file/database_free_space_manager.h"
#include "engine/file/disk_page_manager.h"
#include "tools/vkdb/commands.h"

namespace vkdb {

namespace {

constexpr std::uint16_t kPagesPerExtent = 8;

std::int16_t parsePageSize(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value <= 0 ||
        value > std::numeric_limits<std::int16_t>::max())
        throw UsageError{"page size must be a number from 1 to 32767: '" + text + "'"};
    return static_cast<std::int16_t>(value);
}

} // namespace

int runCreate(Args args, std::ostream& out)
{
    std::string file;
    std::int16_t pageSize = 4096;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--page-size") {
            if (i + 1 == args.size())
                throw UsageError{"--page-size needs a value"};
            pageSize = parsePageSize(args[++i]);
        } else if (file.empty()) {
            file = args[i];
        } else {
            throw UsageError{"unexpected argument '" + args[i] + "'"};
        }
    }
    if (file.empty())
        throw UsageError{"missing FILE"};

    engine::DiskPageManager pages;
    pages.createDatabaseFile(file, engine::Password{}, kPagesPerExtent, pageSize);
    const engine::PageNo first = pages.freeSpace().allocatePage();
    pages.closeDatabaseFile();
    out << "Created " << file << " (page size " << pageSize << "); first page handed out: "
        << first.value() << '\n';
    return 0;
}

} // namespace vkdb
