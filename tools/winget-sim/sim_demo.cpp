// The demo machine the run command seeds: a developer's Windows 11 box with a few tools, some of them
// behind the source's newest versions, and the usual packages that come with Windows.
#include "sim_state.hpp"

namespace vantora::sim {

State demo_state() {
  State s;
  s.nodeVersion = "v18.20.4";
  s.installed = {
      {"Git.Git", "Git", "2.44.0", "machine", "winget"},
      {"OpenJS.NodeJS.LTS", "Node.js", "18.20.4", "machine", "winget"},
      {"Microsoft.VisualStudioCode", "Microsoft Visual Studio Code (User)", "1.95.3", "user", "winget"},
      {"Python.Python.3.12", "Python 3.12.4 (64-bit)", "3.12.4", "user", "winget"},
      {"Microsoft.WindowsTerminal", "Windows Terminal", "1.21.3231.0", "user", "winget"},
      {"Microsoft.PowerShell", "PowerShell 7-x64", "7.4.6.0", "machine", "winget"},
      {"Microsoft.Edge", "Microsoft Edge", "131.0.2903.112", "machine", "winget"},
      {"Microsoft.AppInstaller", "App Installer", "1.24.25200.0", "user", "winget"},
      {"Microsoft.VCRedist.2015+.x64", "Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.40.33810",
       "14.40.33810.0", "machine", "winget"},
      {"ARP\\Machine\\X64\\{A1B2C3D4-0000-4000-8000-REALTEKAUDIO}", "Realtek High Definition Audio Driver",
       "6.0.9549.1", "machine", ""},
      {"MSIX\\Microsoft.WindowsNotepad_11.2410.21.0_x64__8wekyb3d8bbwe", "Windows Notepad", "11.2410.21.0",
       "user", ""},
  };
  s.sourcePackages = {
      {"Microsoft.VisualStudioCode", "Microsoft Visual Studio Code", {"1.96.2", "1.96.0", "1.95.3", "1.95.2"}, "user"},
      {"OpenJS.NodeJS.LTS", "Node.js LTS", {"22.12.0", "22.11.0", "20.18.1", "20.11.1", "18.20.5", "18.20.4"}},
      {"OpenJS.NodeJS.20", "Node.js 20", {"20.18.1", "20.18.0", "20.11.1"}},
      {"OpenJS.NodeJS.22", "Node.js 22", {"22.12.0", "22.11.0"}},
      {"OpenJS.NodeJS", "Node.js", {"23.5.0", "23.4.0", "22.12.0"}},
      {"Git.Git", "Git", {"2.47.1", "2.47.0", "2.46.2", "2.45.2", "2.44.0"}},
      {"Python.Python.3.13", "Python 3.13", {"3.13.1", "3.13.0"}, "user"},
      {"Python.Python.3.12", "Python 3.12", {"3.12.8", "3.12.7", "3.12.4"}, "user"},
      {"Microsoft.DotNet.SDK.9", "Microsoft .NET SDK 9.0", {"9.0.101", "9.0.100"}},
      {"Microsoft.DotNet.SDK.8", "Microsoft .NET SDK 8.0", {"8.0.404", "8.0.403"}},
      {"Microsoft.WindowsTerminal", "Windows Terminal", {"1.21.3231.0", "1.20.11781.0"}, "user"},
      {"GitHub.cli", "GitHub CLI", {"2.63.2", "2.63.0", "2.62.0"}},
      {"Postman.Postman", "Postman", {"11.24.0", "11.23.3"}, "user"},
      {"DBeaver.DBeaver.Community", "DBeaver Community", {"24.3.1", "24.3.0"}},
      {"Microsoft.PowerShell", "PowerShell", {"7.4.6.0", "7.4.5.0"}},
      {"Notepad++.Notepad++", "Notepad++", {"8.7.4", "8.7.1"}},
      {"EclipseAdoptium.Temurin.21.JDK", "Eclipse Temurin JDK with Hotspot 21", {"21.0.5.11", "21.0.4.7"}},
      {"Docker.DockerDesktop", "Docker Desktop", {"4.37.1", "4.36.0"}},
      {"JetBrains.IntelliJIDEA.Community", "IntelliJ IDEA Community Edition", {"2024.3.1.1", "2024.3"}},
      {"Kitware.CMake", "CMake", {"3.31.3", "3.31.2"}},
      {"jqlang.jq", "jq", {"1.7.1", "1.7"}},
      {"GoLang.Go", "Go Programming Language", {"1.23.4", "1.23.3"}},
      {"Rustlang.Rustup", "Rustup: the Rust toolchain installer", {"1.27.1"}, "user"},
      {"MongoDB.Compass.Full", "MongoDB Compass", {"1.45.0", "1.44.7"}},
      {"Microsoft.Edge", "Microsoft Edge", {"131.0.2903.112", "131.0.2903.99"}},
      {"Microsoft.AppInstaller", "App Installer", {"1.24.25200.0"}, "user"},
      {"Microsoft.VCRedist.2015+.x64", "Microsoft Visual C++ 2015-2022 Redistributable (x64)", {"14.42.34433.0", "14.40.33810.0"}},
  };
  // A visible but quick installer in the demo.
  s.installerOutput.lines = 6;
  s.installerOutput.intervalMs = 250;
  s.installerOutput.stderrMode = "interleaved";
  s.installerOutput.progress = true;
  return s;
}

}  // namespace vantora::sim
