#pragma once
// The analysis context of one examination: everything the checks read.
#include <optional>
#include <string>

#include "analyse/log.h"
#include "analyse/remote.h"
#include "obs/ini.h"
#include "obs/obs.h"
#include "obs/sammlung.h"
#include "windows/system.h"

namespace quorva::analyse {

struct Kontext {
  obs::OBS OBS;
  // Mutable: the collection counts name uses lazily on first request, which
  // checks that only read the context still need.
  mutable std::optional<obs::Sammlung> Sammlung;
  std::optional<obs::Ini> Profil;
  std::optional<obs::Ini> Global;
  std::string Log;
  analyse::LogBloecke LogBloecke;
  RegelnZeiger Remote;
  std::optional<windows::SystemInfo> System;
};

}  // namespace quorva::analyse
