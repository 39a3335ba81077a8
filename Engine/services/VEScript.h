#pragma once
// The engine's two script objects: the engine script, which loads a compiled
// program into its own run time, and the level script, which builds its unit
// from a script project. Running scripts belongs to the script subsystem.
#include <memory>
#include <string>

#include "Engine/io/VEURL.h"
#include "Engine/services/VEServiceLog.h"

namespace vesk {

class TQelPE;

class TVEScript {
 public:
  TVEScript();
  ~TVEScript();
  TVEScript(const TVEScript&) = delete;
  TVEScript& operator=(const TVEScript&) = delete;

  // Frees and recreates the run time; logs "Clearing data".
  void Clear();
  // Reads a compiled program through the file manager; false when the file is
  // missing or is not a program this run time can load.
  bool LoadFromURL(const TVEURL& url);
  // The loaded program; nil before a successful load.
  const TQelPE* Program() const { return FProgram.get(); }

 private:
  std::unique_ptr<TQelPE> FProgram;
};

class TVELevelScript {
 public:
  void Clear() { FProjectText.clear(); FProjectURL = {}; }
  // Clears, reads the script project file and builds its unit. False when the
  // file is missing; false too while no compiler exists to build the unit.
  bool LoadFromURL(const TVEURL& url);
  const std::string& ProjectText() const { return FProjectText; }

 private:
  TVEURL FProjectURL;
  std::string FProjectText;
  TVEAbsentService FAbsent;
};

}  // namespace vesk
