#pragma once
// What the program is expected to print, written out independently of the
// program's own texts so that the end-to-end tests compare byte for byte.
#include <string>

namespace expected {

inline const std::string banner =
    "\n"
    "                                \u25E3   <以此怀念>  一键爬小说脚本... \n"
    "                                |\n"
    "                         __\\--__|_\n"
    "        Il========00000[/ \u2B50007___|\n"
    "                   _____\\______|\\-----.\n"
    "                /____BY 2019.12.20____|\n"
    "                \\@ @ @ @ @ @ @ @ @ @ /\n"
    "                  ~~~~~~~~~~~~~~~~~~\n" +
    std::string(67, '_') + "  \n" + std::string(8, ' ') + "\n";

inline std::string root(const std::string& home) { return home + "/DownBook"; }

// Everything a pass prints up to and including the name prompt.
inline std::string pass_start_in(const std::string& root) {
  return banner + "默认下载到\"" + root + "\"文件夹!\n\n" + "请输入想要下载的小说名称(后按回车键):  ";
}
inline std::string pass_start(const std::string& home) { return pass_start_in(root(home)); }

inline const std::string searching = " \n正在获取搜索结果,请稍后...\n";

inline std::string rule() {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "\u2014";
  return line + "\n";
}

inline std::string listing(const std::string& rows) {
  return "|序号|    |书名|  \t |作者|  \t |字数|  \t |书籍编号|\n" + rule() + rows + rule();
}

inline const std::string choice_prompt = "请选择需要下载的书籍序号: ";
inline const std::string not_found = "未找到相关小说,或输入错误!!\n";

}  // namespace expected
