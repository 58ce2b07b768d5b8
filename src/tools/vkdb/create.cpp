/*
 * Creates a new, empty database file from command-line options. Each number is range-checked, with
 * defaults of page size 4096, 500 connections and algorithm 0. The settings then go to the disk
 * database object, which writes the file, and a one-line summary is printed.
 */
#include <cstdint>
#include <limits>
#include <ostream>

#include "engine/file/crypto_algorithm.h"
#include "engine/file/disk_database_data.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/options.h"

namespace vkdb {

int runCreate(Args args, std::ostream& out)
{
    const ParsedArgs parsed =
        parseArgs(args, {"--page-size", "--max-connections", "--password", "--algorithm"});
    // Exactly one positional argument, FILE, is accepted; none and more than one give different
    // messages.
    if (parsed.positional.size() != 1)
        throw UsageError{parsed.positional.empty() ? "missing FILE" : "too many arguments"};
    // An algorithm applies only to an encrypted file, so giving one without a non-empty password
    // is a usage error.
    if (parsed.options.count("--algorithm") && parsed.option("--password").empty())
        throw UsageError{"--algorithm needs --password"};

    engine::DatabaseSettings settings;
    settings.fileName = parsed.positional[0];
    // The page size must fit a signed 16-bit field, so it is limited to 1..32767 before the
    // narrowing cast.
    settings.pageSize = static_cast<std::int16_t>(
        parseNumber(parsed.option("--page-size", "4096"), "page size", 1,
                    std::numeric_limits<std::int16_t>::max()));
    // The upper bound is the largest int32 divided by 12, that is 178956970.
    settings.maxConnections =
        parseNumber(parsed.option("--max-connections", "500"), "max connections", 1,
                    std::numeric_limits<std::int32_t>::max() / 12);
    settings.password.text = parsed.option("--password");
    // Accepted algorithm numbers run from 0 to kCryptoAlgorithmCount - 1.
    settings.password.cryptoAlgorithm = static_cast<std::uint8_t>(
        parseNumber(parsed.option("--algorithm", "0"), "algorithm", 0,
                    engine::kCryptoAlgorithmCount - 1));

    engine::DiskDatabaseData db(settings);
    db.createDatabase();
    out << "Created " << settings.fileName << " (page size " << settings.pageSize << ", "
        << settings.maxConnections << " connections";
    if (!settings.password.text.empty())
        out << ", encrypted with "
            << engine::cryptoAlgorithmName(
                   static_cast<engine::CryptoAlgorithm>(settings.password.cryptoAlgorithm));
    out << ")\n";
    return 0;
}

} // namespace vkdb
