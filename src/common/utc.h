// Calendar fields of a UTC time, from the standard library's own calendar
// (no gmtime_r, which not every C library has).
#pragma once
#include <chrono>

namespace ovk {

struct UtcFields {
  int year;
  unsigned month, day;
  int hour, minute, second;
};

inline UtcFields utcFields(std::chrono::sys_seconds t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss time{t - day};
  return {static_cast<int>(date.year()),         static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),     static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

}  // namespace ovk
