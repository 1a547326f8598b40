/*
 * Plugs the module's own error into std::error_code, so callers can test for it exactly or through
 * the standard error conditions. make_error_code pairs the enum value with the single category
 * object, which supplies the text and the mapping.
 */
#include "src/app_dirs/app_dirs.hpp"

#include <string>

namespace quarvel::app_dirs {

namespace {

class AppDirsCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "quarvel::app_dirs"; }

  std::string message(int code) const override {
    switch (static_cast<AppDirsError>(code)) {
      case AppDirsError::OutsideAppDirs:
        return "Path is outside quarvel directories";
    }
    return "unknown application directory error";
  }

  // Callers that only know the standard kinds see a refusal as "permission denied".
  std::error_condition default_error_condition(int code) const noexcept override {
    if (static_cast<AppDirsError>(code) == AppDirsError::OutsideAppDirs)
      return std::make_error_condition(std::errc::permission_denied);
    // Other codes stay in this category and so match no std::errc value.
    return {code, *this};
  }
};

}  // namespace

const std::error_category& app_dirs_category() {
  // Categories compare by address, so every error code must refer to this one object.
  static const AppDirsCategory category;
  return category;
}

std::error_code make_error_code(AppDirsError error) {
  return {static_cast<int>(error), app_dirs_category()};
}

}  // namespace quarvel::app_dirs
