#pragma once
// The folder of the asset files the build makes for the test server (generate_served_assets.cpp):
// what it serves unless told another folder.

#include <filesystem>

namespace test {

std::filesystem::path built_asset_folder();

}  // namespace test
