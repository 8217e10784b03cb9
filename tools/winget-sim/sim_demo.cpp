// The demo machine the run command seeds: a developer's Windows 11 box with a few tools, some of them
// behind the source's newest versions, and the usual packages that come with Windows.
#include "sim_state.hpp"

namespace vantora::sim {

// Builds the whole state in memory and returns it by value; no file is read or written here.
// load_state gives a plain State when the file is missing, not this one, so the result must go
// through save_state before another process can see it. The two lists are tied by package id: the
// installed name Python 3.12.4 (64-bit) stands against Python 3.12 in the source, so an id changed
// in one list must change in the other. The source lists run from newest to oldest, so a new
// version belongs at the front.
State demo_state() {
  // Starts from the defaults of State. wingetVersion, log, quirks and faults are not assigned
  // below, so a changed default for them shows up in the demo too.
  State s;
  // Has to agree with the OpenJS.NodeJS.LTS entry below, which holds the same version without the
  // v. The two spellings can't be handed to compare_versions as they are: the part v18 has no
  // leading digits, so it counts as number 0 with the suffix v18, and v18.20.4 would sort below
  // 18.20.4.
  s.nodeVersion = "v18.20.4";
  // The values are id, name, version, scope and source, in that order; as all five are strings,
  // two swapped ones would still compile. The first nine ids are also in sourcePackages, with the
  // installed version in the list there. By compare_versions Git is behind, 2.44.0 against 2.47.1,
  // while Windows Terminal is level; the Visual C++ redistributable is behind as well,
  // 14.40.33810.0 against 14.42.34433.0. The last two ids have no source package, so this state
  // holds no newer version for them. Their doubled backslashes are single ones in the value, which
  // export_json escapes again.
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
  // Every package id of the catalogue, channels included, with a few versions each, so that every tool
  // can be installed, pinned to an older version and removed; the four installed tools above that lag
  // behind (Git, Node.js LTS, VS Code, Python 3.12) have an update.
  s.sourcePackages = {
      {"Microsoft.VisualStudioCode", "Microsoft Visual Studio Code", {"1.96.2", "1.96.0", "1.95.3", "1.95.2"}, "user"},
      {"OpenJS.NodeJS.LTS", "Node.js LTS", {"22.12.0", "22.11.0", "20.18.1", "20.11.1", "18.20.5", "18.20.4"}},
      {"OpenJS.NodeJS.20", "Node.js 20", {"20.18.1", "20.18.0", "20.11.1"}},
      {"OpenJS.NodeJS.22", "Node.js 22", {"22.12.0", "22.11.0"}},
      {"OpenJS.NodeJS.24", "Node.js 24", {"24.11.1", "24.11.0", "24.10.0"}},
      {"OpenJS.NodeJS.26", "Node.js 26", {"26.1.0", "26.0.0"}},
      {"OpenJS.NodeJS", "Node.js", {"23.5.0", "23.4.0", "22.12.0"}},
      {"Git.Git", "Git", {"2.47.1", "2.47.0", "2.46.2", "2.45.2", "2.44.0"}},
      {"Python.Python.3.14", "Python 3.14", {"3.14.2", "3.14.1", "3.14.0"}, "user"},
      {"Python.Python.3.13", "Python 3.13", {"3.13.1", "3.13.0"}, "user"},
      {"Python.Python.3.12", "Python 3.12", {"3.12.8", "3.12.7", "3.12.4"}, "user"},
      {"Python.Python.3.11", "Python 3.11", {"3.11.9", "3.11.8"}, "user"},
      {"Python.Python.3.10", "Python 3.10", {"3.10.11", "3.10.10"}, "user"},
      {"Microsoft.DotNet.SDK.10", "Microsoft .NET SDK 10.0", {"10.0.101", "10.0.100"}},
      {"Microsoft.DotNet.SDK.9", "Microsoft .NET SDK 9.0", {"9.0.101", "9.0.100"}},
      {"Microsoft.DotNet.SDK.8", "Microsoft .NET SDK 8.0", {"8.0.404", "8.0.403"}},
      {"Microsoft.WindowsTerminal", "Windows Terminal", {"1.21.3231.0", "1.20.11781.0"}, "user"},
      {"GitHub.cli", "GitHub CLI", {"2.63.2", "2.63.0", "2.62.0"}},
      {"Postman.Postman", "Postman", {"11.24.0", "11.23.3"}, "user"},
      {"DBeaver.DBeaver.Community", "DBeaver Community", {"24.3.1", "24.3.0"}},
      {"Microsoft.PowerShell", "PowerShell", {"7.4.6.0", "7.4.5.0"}},
      {"Notepad++.Notepad++", "Notepad++", {"8.7.4", "8.7.1"}},
      {"EclipseAdoptium.Temurin.25.JDK", "Eclipse Temurin JDK with Hotspot 25", {"25.0.1.8", "25.0.0.36"}},
      {"EclipseAdoptium.Temurin.21.JDK", "Eclipse Temurin JDK with Hotspot 21", {"21.0.5.11", "21.0.4.7"}},
      {"EclipseAdoptium.Temurin.17.JDK", "Eclipse Temurin JDK with Hotspot 17", {"17.0.13.11", "17.0.12.7"}},
      {"Docker.DockerDesktop", "Docker Desktop", {"4.37.1", "4.36.0"}},
      {"Google.AndroidStudio", "Android Studio", {"2024.2.1.12", "2024.2.1.11", "2024.1.2.13"}},
      {"Oracle.MySQL", "MySQL", {"8.4.3", "8.4.2", "8.0.40"}},
      {"ApacheFriends.Xampp.8.2", "XAMPP 8.2", {"8.2.12", "8.2.4"}},
      {"PHP.PHP.8.5", "PHP 8.5", {"8.5.1", "8.5.0"}},
      {"PHP.PHP.8.4", "PHP 8.4", {"8.4.2", "8.4.1"}},
      {"PHP.PHP.8.3", "PHP 8.3", {"8.3.15", "8.3.14"}},
      {"PHP.PHP.8.2", "PHP 8.2", {"8.2.27", "8.2.26"}},
      {"Ollama.Ollama", "Ollama", {"0.5.4", "0.5.1", "0.4.7"}, "user"},
      {"ElementLabs.LMStudio", "LM Studio", {"0.3.5", "0.3.4"}, "user"},
      {"Jan.Jan", "Jan", {"0.5.12", "0.5.11"}, "user"},
      {"Anthropic.Claude", "Claude", {"0.7.8", "0.7.7"}, "user"},
      {"Anthropic.ClaudeCode", "Claude Code", {"2.0.37", "2.0.36"}, "user"},
      {"OpenAI.Codex", "Codex CLI", {"0.58.0", "0.57.0"}, "user"},
      {"Anysphere.Cursor", "Cursor", {"0.44.9", "0.44.8", "0.43.6"}, "user"},
      {"Codeium.Windsurf", "Windsurf", {"1.1.2", "1.1.1"}, "user"},
      {"JetBrains.IntelliJIDEA.Community", "IntelliJ IDEA Community Edition", {"2024.3.1.1", "2024.3"}},
      {"JetBrains.PyCharm", "PyCharm", {"2024.3.1.1", "2024.3.1", "2024.2.5"}},
      {"JetBrains.WebStorm", "WebStorm", {"2024.3.1.1", "2024.3.1"}},
      {"JetBrains.Rider", "JetBrains Rider", {"2024.3.3", "2024.3.2"}},
      {"JetBrains.GoLand", "GoLand", {"2024.3.1", "2024.3"}},
      {"JetBrains.RustRover", "RustRover", {"2024.3.2", "2024.3.1"}},
      {"JetBrains.CLion", "CLion", {"2024.3.1.1", "2024.3.1"}},
      {"JetBrains.PhpStorm", "PhpStorm", {"2024.3.1.1", "2024.3.1"}},
      {"JetBrains.DataGrip", "DataGrip", {"2024.3.3", "2024.3.2"}},
      {"SublimeHQ.SublimeText.4", "Sublime Text 4", {"4.0.0.4189", "4.0.0.4180"}},
      {"ZedIndustries.Zed", "Zed", {"0.167.1", "0.166.2"}, "user"},
      {"astral-sh.uv", "uv", {"0.5.11", "0.5.10"}, "user"},
      {"Rustlang.Rustup", "Rustup: the Rust toolchain installer", {"1.27.1", "1.27.0"}, "user"},
      {"GoLang.Go", "Go Programming Language", {"1.23.4", "1.23.3"}},
      {"Oven-sh.Bun", "Bun", {"1.1.42", "1.1.41"}, "user"},
      {"DenoLand.Deno", "Deno", {"2.1.4", "2.1.3"}},
      {"Microsoft.AzureCLI", "Microsoft Azure CLI", {"2.67.0", "2.66.0"}},
      {"Amazon.AWSCLI", "AWS Command Line Interface v2", {"2.22.26", "2.22.20"}},
      {"Google.CloudSDK", "Google Cloud SDK", {"503.0.0", "502.0.0"}},
      {"Kubernetes.kubectl", "Kubernetes CLI", {"1.32.0", "1.31.4"}},
      {"Helm.Helm", "Helm", {"3.16.4", "3.16.3"}},
      {"Hashicorp.Terraform", "HashiCorp Terraform", {"1.10.3", "1.10.2"}},
      {"BurntSushi.ripgrep.MSVC", "RipGrep MSVC", {"14.1.1", "14.1.0"}},
      {"sharkdp.fd", "fd", {"10.2.0", "10.1.0"}},
      {"sharkdp.bat", "bat", {"0.24.0", "0.23.0"}},
      {"junegunn.fzf", "fzf", {"0.57.0", "0.56.3"}},
      {"jqlang.jq", "jq", {"1.7.1", "1.7"}},
      {"Kitware.CMake", "CMake", {"3.31.3", "3.31.2"}},
      {"Ninja-build.Ninja", "Ninja", {"1.12.1", "1.12.0"}},
      {"SQLite.SQLite", "SQLite command-line tools", {"3.47.2", "3.47.1"}},
      {"PostgreSQL.PostgreSQL.17", "PostgreSQL 17", {"17.2", "17.1"}},
      {"MongoDB.Server", "MongoDB", {"8.0.4", "8.0.3", "7.0.16"}},
      {"MongoDB.Compass.Full", "MongoDB Compass", {"1.45.0", "1.44.7"}},
      {"Bruno.Bruno", "Bruno", {"1.36.3", "1.36.0"}, "user"},
      {"Insomnia.Insomnia", "Insomnia", {"10.3.0", "10.2.0"}, "user"},
      {"RedHat.Podman", "Podman", {"5.3.1", "5.3.0"}},
      {"Microsoft.WSL", "Windows Subsystem for Linux", {"2.3.26.0", "2.3.24.0"}},
      {"Google.Antigravity", "Antigravity", {"1.11.3", "1.11.2"}, "user"},
      {"GitHub.Copilot", "GitHub Copilot CLI", {"0.0.354", "0.0.353"}},
      {"Microsoft.VisualStudio.Community", "Visual Studio Community 2022", {"17.12.3", "17.12.2"}},
      {"GitHub.GitHubDesktop", "GitHub Desktop", {"3.4.12", "3.4.11"}, "user"},
      {"Microsoft.Edge", "Microsoft Edge", {"131.0.2903.112", "131.0.2903.99"}},
      {"Microsoft.AppInstaller", "App Installer", {"1.24.25200.0"}, "user"},
      {"Microsoft.VCRedist.2015+.x64", "Microsoft Visual C++ 2015-2022 Redistributable (x64)", {"14.42.34433.0", "14.40.33810.0"}},
  };
  // A visible but quick installer in the demo.
  s.installerOutput.lines = 6;
  // The pauses add up over the lines: with the six lines set above, one pause per line comes to 6
  // x 250 = 1500 ms, so raising either number makes a demo install longer.
  s.installerOutput.intervalMs = 250;
  // A plain string that neither the compiler nor output_from_json checks against a set of names,
  // so a misspelt mode would be saved and loaded again without an error.
  s.installerOutput.stderrMode = "interleaved";
  // The remaining members of installerOutput keep their defaults. output_to_json still writes them
  // to the state file, apart from holdAfter and holdGate, which appear only when a gate is set.
  s.installerOutput.progress = true;
  // Nothing here depends on the clock or the machine, so each call gives the same state, and
  // seeding again brings back the same packages and versions.
  return s;
}

}  // namespace vantora::sim
