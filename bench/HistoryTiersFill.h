#pragma once

// The history tiers of a year as retention leaves them (two days of minutes,
// thirty of quarters, a year of hours), with random figures in every column
// for `apps` apps and the machine, ending at `now`: the input of the
// benchmarks that read a year of history. Runs inside the caller's
// transaction.

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "History/HistorySchema.h"

namespace ombrelith::bench {

inline void fillHistoryTiers(SQLite::Database& db, double now, int apps) {
  std::vector<std::string> appColumns, machineColumns;
  for (auto metric : ombrelith::core::allCases<ombrelith::core::Metric>()) {
    auto& columns = ombrelith::history::isMachineOnly(metric) ? machineColumns : appColumns;
    columns.push_back(fmt::format("{}Avg", ombrelith::history::columnStem(metric)));
    columns.push_back(fmt::format("{}Max", ombrelith::history::columnStem(metric)));
  }
  std::mt19937 random(7);
  std::uniform_real_distribution<double> figure(0, 100);
  SQLite::Statement app(db,
                        "INSERT INTO app (id, app_id, name, bundleID, iconKey, kind) VALUES (?, ?, ?, ?, 'icon', 'app')");
  for (int i = 0; i < apps; ++i) {
    app.reset();
    app.bind(1, i + 1);
    app.bind(2, fmt::format("org.example.app{}", i));
    app.bind(3, fmt::format("App {}", i));
    app.bind(4, fmt::format("org.example.app{}", i));
    app.exec();
  }
  struct Tier {
    const char* table;
    long long step;
    long long span;
    bool hasMinutes;
  };
  const auto marks = [](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += ", ?";
    return out;
  };
  for (const Tier tier : {Tier{"minute", 60, 2LL * 86'400, false}, Tier{"quarter", 900, 30LL * 86'400, true},
                          Tier{"hour", 3600, 365LL * 86'400, true}}) {
    const char* minutes = tier.hasMinutes ? ", minutes" : "";
    const char* minutesMark = tier.hasMinutes ? ", ?" : "";
    // Every row covers its whole bucket.
    SQLite::Statement insert(
        db, fmt::format("INSERT INTO {} (t, app, samples, seconds{}, {}) VALUES (?, ?, ?, {}{}{})", tier.table, minutes,
                        fmt::join(appColumns, ", "), tier.step, minutesMark, marks(appColumns.size())));
    SQLite::Statement machine(
        db, fmt::format("INSERT INTO {}_machine (t, samples, seconds{}, {}) VALUES (?, ?, {}{}{})", tier.table, minutes,
                        fmt::join(machineColumns, ", "), tier.step, minutesMark, marks(machineColumns.size())));
    for (long long t = static_cast<long long>(now) - tier.span; t < static_cast<long long>(now);
         t += tier.step) {
      for (int i = -1; i < apps; ++i) {
        insert.reset();
        int index = 1;
        insert.bind(index++, static_cast<std::int64_t>(t));
        insert.bind(index++, i + 1);
        insert.bind(index++, static_cast<int>(tier.step / 20));
        if (tier.hasMinutes) insert.bind(index++, static_cast<int>(tier.step / 60));
        for (std::size_t c = 0; c < appColumns.size(); ++c) insert.bind(index++, figure(random));
        insert.exec();
        if (i >= 0) continue;
        machine.reset();
        index = 1;
        machine.bind(index++, static_cast<std::int64_t>(t));
        machine.bind(index++, static_cast<int>(tier.step / 20));
        if (tier.hasMinutes) machine.bind(index++, static_cast<int>(tier.step / 60));
        for (std::size_t c = 0; c < machineColumns.size(); ++c) machine.bind(index++, figure(random));
        machine.exec();
      }
    }
  }
}

}  // namespace ombrelith::bench
