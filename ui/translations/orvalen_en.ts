<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>orvalen::FailedArchivesDialog</name>
    <message>
        <source>无法读取的压缩文档</source>
        <translation>Unreadable Archives</translation>
    </message>
    <message>
        <source>以下 %1 个压缩文档无法读取，搜索跳过了它们：</source>
        <translation>These archives could not be read; the search went past them (%1):</translation>
    </message>
    <message>
        <source>压缩文档</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>orvalen::ReasonTexts</name>
    <message>
        <source>权限被拒绝</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>符号链接的层数过多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>系统中打开的文件过多</source>
        <translation>Too many open files in system</translation>
    </message>
    <message>
        <source>设备上没有空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>没有那个设备或地址</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>没有那个设备</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>文本文件忙</source>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>被中断的系统调用</source>
        <translation>Interrupted system call</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>无法分配内存</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>数值超出数据类型的范围</source>
        <translation>Value too large for defined data type</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>过期的文件句柄</source>
        <translation>Stale file handle</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>文件头已加密</source>
        <translation>Encrypted headers</translation>
    </message>
    <message>
        <source>目录已加密</source>
        <translation>Encrypted catalogue</translation>
    </message>
    <message>
        <source>文档已损坏</source>
        <translation>Damaged archive</translation>
    </message>
    <message>
        <source>系统错误 %1（%2）</source>
        <translation>System error %1 (%2)</translation>
    </message>
    <message>
        <source>目录过大</source>
        <translation>Catalogue too large</translation>
    </message>
    <message>
        <source>libarchive 无法读取这类文档</source>
        <translation>libarchive can&apos;t read this kind</translation>
    </message>
    <message>
        <source>目录无法安全读取（未读取）</source>
        <translation>A catalogue that can&apos;t be read safely (not read)</translation>
    </message>
    <message>
        <source>模式无效</source>
        <translation>The pattern does not compile</translation>
    </message>
    <message>
        <source>无法从这类压缩文档中解包</source>
        <translation>Can&apos;t be unpacked from this kind of archive</translation>
    </message>
    <message>
        <source>无法解包其中的压缩文档：%1</source>
        <translation>Archives inside can&apos;t be unpacked: %1</translation>
    </message>
    <message>
        <source>超过嵌套压缩文档的大小上限</source>
        <translation>Larger than the limit for nested archives</translation>
    </message>
    <message>
        <source>解包后远大于包含它的压缩文档（压缩炸弹？）</source>
        <translation>Unpacks to far more than the archive holding it (a compression bomb?)</translation>
    </message>
    <message>
        <source>已加密</source>
        <translation>Encrypted</translation>
    </message>
    <message>
        <source>无法解包（已损坏）</source>
        <translation>Can&apos;t be unpacked (damaged)</translation>
    </message>
    <message>
        <source>解包时找不到</source>
        <translation>Can&apos;t be found when unpacking</translation>
    </message>
    <message>
        <source>无法解包（没有空间存放临时文件）</source>
        <translation>Can&apos;t be unpacked (no room for a temporary file)</translation>
    </message>
    <message>
        <source>无法打开压缩文档：%2</source>
        <translation>Can&apos;t open the archive: %2</translation>
    </message>
    <message>
        <source>无法打开压缩文档：不是普通文件</source>
        <translation>Can&apos;t open the archive: not a regular file</translation>
    </message>
    <message>
        <source>软件包中没有数据压缩文档</source>
        <translation>The package holds no data archive</translation>
    </message>
    <message>
        <source>无法读取压缩文档：其目录大于任何真实的目录</source>
        <translation>The archive can&apos;t be read: its catalogue is larger than any real one</translation>
    </message>
    <message>
        <source>无法读取压缩文档：其目录永远读不完</source>
        <translation>The archive can&apos;t be read: its catalogue would never finish reading</translation>
    </message>
    <message>
        <source>无法打开文件夹“%1”：%2</source>
        <translation>Can&apos;t open the folder &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>无法在此解压 ACE 压缩文档：没有可用的解压程序</source>
        <translation>ACE archives can&apos;t be unpacked here: no unpacker for them is available</translation>
    </message>
    <message>
        <source>不是可以在此解压的压缩文档类型</source>
        <translation>Not an archive of a kind that can be unpacked here</translation>
    </message>
    <message>
        <source>无法读取压缩文档：%2</source>
        <translation>The archive can&apos;t be read: %2</translation>
    </message>
    <message>
        <source>压缩文档在这个条目之前就无法读取：%2</source>
        <translation>The archive can&apos;t be read as far as this entry: %2</translation>
    </message>
    <message>
        <source>无法读取条目：%2</source>
        <translation>The entry can&apos;t be read: %2</translation>
    </message>
    <message>
        <source>无法建立临时文件夹：%2</source>
        <translation>Can&apos;t make a temporary folder: %2</translation>
    </message>
    <message>
        <source>名称为空</source>
        <translation>The name is empty</translation>
    </message>
    <message>
        <source>绝对路径，未写入</source>
        <translation>An absolute path; not written</translation>
    </message>
    <message>
        <source>带驱动器的路径，未写入</source>
        <translation>A path with a drive; not written</translation>
    </message>
    <message>
        <source>路径中的“..”会离开文件夹，未写入</source>
        <translation>A path with &quot;..&quot; that leads out of the folder; not written</translation>
    </message>
    <message>
        <source>指向“%1”的硬链接，不建立链接</source>
        <translation>A hard link to &apos;%1&apos;; links are not created</translation>
    </message>
    <message>
        <source>指向“%1”的符号链接，不建立链接</source>
        <translation>A symbolic link to &apos;%1&apos;; links are not created</translation>
    </message>
    <message>
        <source>符号链接，不建立链接</source>
        <translation>A symbolic link; links are not created</translation>
    </message>
    <message>
        <source>设备、管道或套接字，未建立</source>
        <translation>A device, pipe or socket; not created</translation>
    </message>
    <message>
        <source>已加密，这类压缩文档无法在此解密</source>
        <translation>Encrypted, and this kind of archive can&apos;t be decrypted here</translation>
    </message>
    <message>
        <source>密码不正确，或数据已损坏；未写入任何内容</source>
        <translation>The password is wrong, or the data is damaged; nothing was written</translation>
    </message>
    <message>
        <source>它的压缩方法或加密方式无法在此解压；未写入任何内容</source>
        <translation>Its compression method or encryption can&apos;t be unpacked here; nothing was written</translation>
    </message>
    <message>
        <source>无法读取数据：%2；未写入任何内容</source>
        <translation>The data can&apos;t be read: %2; nothing was written</translation>
    </message>
    <message>
        <source>无法读取数据：偏移量无效</source>
        <translation>The data can&apos;t be read: bad offset</translation>
    </message>
    <message>
        <source>声称有 %3，超过这个压缩文档还可解压的 %4，未写入</source>
        <translation>Claims %3, more than the %4 this archive may still unpack to; not written</translation>
    </message>
    <message>
        <source>需要 %3，超过文件系统的可用空间，未写入</source>
        <translation>Needs %3, more than the file system has free; not written</translation>
    </message>
    <message>
        <source>解压后超过这个压缩文档还可解压的 %4，已停止并删除</source>
        <translation>Unpacks to more than the %4 this archive may still unpack to; stopped and removed</translation>
    </message>
    <message>
        <source>解压后超过它声称的 %3，已停止并删除</source>
        <translation>Unpacks to more than the %3 it claims; stopped and removed</translation>
    </message>
    <message>
        <source>文件系统快满了，在写满之前已停止并删除</source>
        <translation>The file system is nearly full; stopped before filling it and removed</translation>
    </message>
    <message>
        <source>%2；不完整的文件已删除</source>
        <translation>%2; the partial file was removed</translation>
    </message>
    <message>
        <source>%2</source>
        <translation>%2</translation>
    </message>
    <message>
        <source>无法建立文件夹“%1”：%2</source>
        <translation>Can&apos;t make the folder &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>它的路径经过之前解压的文件“%1”</source>
        <translation>Its path goes through &apos;%1&apos;, a file extracted before</translation>
    </message>
    <message>
        <source>路径上的“%1”是已有的符号链接，不会跟随</source>
        <translation>&apos;%1&apos; on its path is a symbolic link already there; it is not followed</translation>
    </message>
    <message>
        <source>路径上的“%1”是已有的%5</source>
        <translation>&apos;%1&apos; on its path is %5 already there</translation>
    </message>
    <message>
        <source>之前已解压同名的文件夹</source>
        <translation>A folder of the same name was extracted before</translation>
    </message>
    <message>
        <source>之前已解压同名的条目，保留第一个</source>
        <translation>An entry of the same name was extracted before; the first is kept</translation>
    </message>
    <message>
        <source>与之前解压的“%1”只差大小写，保留第一个</source>
        <translation>Differs only in case from &apos;%1&apos;, extracted before; the first is kept</translation>
    </message>
    <message>
        <source>已有同名的%5，已保留</source>
        <translation>There is %5 of that name already; it is kept</translation>
    </message>
    <message>
        <source>无法在“%1”中建立文件：%2</source>
        <translation>Can&apos;t create a file in &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>其间有别的东西占了它的位置，已保留</source>
        <translation>Something else took its place meanwhile; it is kept</translation>
    </message>
    <message>
        <source>其间出现了同名的%5，未覆盖</source>
        <translation>Meanwhile %5 of that name appeared; not overwritten</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>a file</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>符号链接</source>
        <translation>a symbolic link</translation>
    </message>
    <message>
        <source>特殊文件</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>别的东西</source>
        <translation>something</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>已损坏</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>开始读取</source>
        <translation>starting to read</translation>
    </message>
    <message>
        <source>开始写入</source>
        <translation>starting to write</translation>
    </message>
    <message>
        <source>列出压缩文档</source>
        <translation>listing archives</translation>
    </message>
    <message>
        <source>读取目录</source>
        <translation>reading catalogues</translation>
    </message>
    <message>
        <source>读取一个目录</source>
        <translation>reading a catalogue</translation>
    </message>
    <message>
        <source>替换目录</source>
        <translation>replacing a catalogue</translation>
    </message>
    <message>
        <source>查找压缩文档</source>
        <translation>finding an archive</translation>
    </message>
    <message>
        <source>存储压缩文档</source>
        <translation>storing an archive</translation>
    </message>
    <message>
        <source>存储目录</source>
        <translation>storing a catalogue</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>writing</translation>
    </message>
    <message>
        <source>整理索引文件</source>
        <translation>compacting</translation>
    </message>
    <message>
        <source>移除已不在的压缩文档</source>
        <translation>forgetting archives</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>不是 Orvalen 索引</source>
        <translation>not an Orvalen index</translation>
    </message>
    <message>
        <source>本版本无法读取的索引布局（%1）</source>
        <translation>an index of a layout this version does not read (%1)</translation>
    </message>
    <message>
        <source>已损坏（%1）</source>
        <translation>damaged (%1)</translation>
    </message>
    <message>
        <source>没有索引文件（请设置 XDG_CACHE_HOME 或 HOME）</source>
        <translation>no index file (set XDG_CACHE_HOME or HOME)</translation>
    </message>
    <message>
        <source>索引 %1 无法使用（%2）；已移到 %3 并重新建立</source>
        <translation>index %1 was not usable (%2); moved to %3 and made again</translation>
    </message>
    <message>
        <source>索引 %1 无法使用（%2）；无法把它移开（%3）</source>
        <translation>index %1 was not usable (%2); it could not be moved aside (%3)</translation>
    </message>
    <message>
        <source>索引 %1 由旧版 Orvalen 建立（布局 %2）；已重新建立</source>
        <translation>index %1 was made by an older version of Orvalen (layout %2); made again</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>orvalen::ResultExport</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>JSON Lines 文件 (*.jsonl)</source>
        <translation>JSON Lines files (*.jsonl)</translation>
    </message>
    <message>
        <source>搜索结果.csv</source>
        <translation>search-results.csv</translation>
    </message>
</context>
<context>
    <name>orvalen::ResultListModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>所在压缩文档</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>在压缩文档中的位置</source>
        <translation>Folder in Archive</translation>
    </message>
    <message>
        <source>条目大小</source>
        <translation>Entry Size</translation>
    </message>
    <message>
        <source>条目修改时间</source>
        <translation>Entry Modified</translation>
    </message>
    <message>
        <source>已加密</source>
        <translation>Encrypted</translation>
    </message>
</context>
<context>
    <name>orvalen::TAboutForm</name>
    <message>
        <source>%1年%2月%3日</source>
        <translation>%2 %3, %1</translation>
    </message>
    <message>
        <source>关于 Orvalen</source>
        <translation>About Orvalen</translation>
    </message>
    <message>
        <source>版本：</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>作者： </source>
        <translation>Author: </translation>
    </message>
    <message>
        <source>软件主页：</source>
        <translation>Home page:</translation>
    </message>
    <message>
        <source>电子邮件：</source>
        <translation>E-mail:</translation>
    </message>
    <message>
        <source>关于《Orvalen》</source>
        <translation>About Orvalen</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Orvalen 开发组</source>
        <translation>the Orvalen team</translation>
    </message>
</context>
<context>
    <name>orvalen::TMainForm</name>
    <message>
        <source>选择一个起始目录</source>
        <translation>Choose a start folder</translation>
    </message>
    <message>
        <source>语言 / Language(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>%1个压缩文档无法读取…</source>
        <translation>Unreadable archives: %1…</translation>
    </message>
    <message>
        <source>开始搜索；搜索进行时按下则中止搜索</source>
        <translation>Starts the search; while a search runs, stops it</translation>
    </message>
    <message>
        <source>选择搜索的起始目录</source>
        <translation>Chooses the folder the search starts from</translation>
    </message>
    <message>
        <source>显示本软件的版本和联系方式</source>
        <translation>Shows the version and how to reach us</translation>
    </message>
    <message>
        <source>打开使用手册</source>
        <translation>Opens the manual</translation>
    </message>
    <message>
        <source>在浏览器中打开支持网站</source>
        <translation>Opens the support web site in the browser</translation>
    </message>
    <message>
        <source>关闭窗口，退出本软件</source>
        <translation>Closes the window and quits</translation>
    </message>
    <message>
        <source>压缩文档类型</source>
        <translation>Archive kind</translation>
    </message>
    <message>
        <source>在哪一种压缩文档中搜索</source>
        <translation>The kind of archive to search in</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>要找的条目名称；* 代表任意多个字符，? 代表一个字符</source>
        <translation>The name to find; * stands for any characters, ? for one</translation>
    </message>
    <message>
        <source>搜索对象</source>
        <translation>Looking for</translation>
    </message>
    <message>
        <source>要找的是文件还是文件夹</source>
        <translation>Whether files or folders are wanted</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Start folder</translation>
    </message>
    <message>
        <source>从这个文件夹开始搜索</source>
        <translation>The search starts in this folder</translation>
    </message>
    <message>
        <source>选择起始目录</source>
        <translation>Choose start folder</translation>
    </message>
    <message>
        <source>浏览并选择搜索的起始目录</source>
        <translation>Browses for the folder the search starts from</translation>
    </message>
    <message>
        <source>清空历史记录</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>清空名称和搜索范围的历史记录</source>
        <translation>Clears the histories of names and start folders</translation>
    </message>
    <message>
        <source>打开压缩文档</source>
        <translation>Open archive</translation>
    </message>
    <message>
        <source>用桌面的默认程序打开选中结果所在的压缩文档</source>
        <translation>Opens the selected hit&apos;s archive in the desktop&apos;s program for it</translation>
    </message>
    <message>
        <source>清除所有结果</source>
        <translation>Clear all results</translation>
    </message>
    <message>
        <source>清除结果列表中的所有结果</source>
        <translation>Removes every row from the result list</translation>
    </message>
    <message>
        <source>显示/隐藏网格线</source>
        <translation>Show/hide grid lines</translation>
    </message>
    <message>
        <source>在结果列表中显示或隐藏网格线</source>
        <translation>Shows or hides grid lines in the result list</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>搜索的进度，搜索结束后是结果摘要</source>
        <translation>Where the search is; when it ends, its summary</translation>
    </message>
    <message>
        <source>查看无法读取的压缩文档及原因</source>
        <translation>Lists the archives that could not be read, and why</translation>
    </message>
    <message>
        <source>筛选结果</source>
        <translation>Filter results</translation>
    </message>
    <message>
        <source>只显示名称或在压缩文档中的位置含有这段文字的结果</source>
        <translation>Shows only the rows whose name or folder in archive holds this text</translation>
    </message>
    <message>
        <source>搜索选项(&amp;O)</source>
        <translation>Search &amp;Options</translation>
    </message>
    <message>
        <source>无法读取的压缩文档(&amp;U)…</source>
        <translation>&amp;Unreadable Archives…</translation>
    </message>
    <message>
        <source>ZIP类</source>
        <translation>ZIP-based</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>开始搜索(&amp;S)</source>
        <translation>&amp;Search</translation>
    </message>
    <message>
        <source>选择目录(&amp;D)</source>
        <translation>Choose &amp;Folder</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>打开压缩文档(&amp;O)</source>
        <translation>&amp;Open Archive</translation>
    </message>
    <message>
        <source>清除全部结果(&amp;R)</source>
        <translation>Clear All &amp;Results</translation>
    </message>
    <message>
        <source>清空历史记录(&amp;H)</source>
        <translation>Clear &amp;History</translation>
    </message>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>显示网格线(&amp;G)</source>
        <translation>Show &amp;Grid Lines</translation>
    </message>
    <message>
        <source>显示工具栏(&amp;T)</source>
        <translation>Show &amp;Toolbars</translation>
    </message>
    <message>
        <source>显示状态条(&amp;S)</source>
        <translation>Show &amp;Status Bar</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>写信给作者(&amp;E)</source>
        <translation>&amp;E-mail the Authors</translation>
    </message>
    <message>
        <source>访问支持网站(&amp;W)</source>
        <translation>Visit the Support &amp;Web Site</translation>
    </message>
    <message>
        <source>关于本软件(&amp;A)</source>
        <translation>&amp;About Orvalen</translation>
    </message>
    <message>
        <source>立即搜索	Enter</source>
        <translation>Search Now	Enter</translation>
    </message>
    <message>
        <source>包含子目录</source>
        <translation>Include Subfolders</translation>
    </message>
    <message>
        <source>正则表达式</source>
        <translation>Regular Expression</translation>
    </message>
    <message>
        <source>匹配完整路径</source>
        <translation>Match Whole Path</translation>
    </message>
    <message>
        <source>清除所有结果(&amp;R)</source>
        <translation>Clear All &amp;Results</translation>
    </message>
    <message>
        <source>排序(&amp;S)</source>
        <translation>&amp;Sort</translation>
    </message>
    <message>
        <source>按文件名(&amp;N)</source>
        <translation>By &amp;Name</translation>
    </message>
    <message>
        <source>按位置(&amp;L)</source>
        <translation>By &amp;Location</translation>
    </message>
    <message>
        <source>按修改日期(&amp;M)</source>
        <translation>By &amp;Modified Date</translation>
    </message>
    <message>
        <source>按文件大小(&amp;S)</source>
        <translation>By &amp;Size</translation>
    </message>
    <message>
        <source>按在压缩文档中的位置(&amp;P)</source>
        <translation>By Folder in &amp;Archive</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>选择目录</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>网站</source>
        <translation>Web Site</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>搜索一个被压缩在 </source>
        <translation>Find in </translation>
    </message>
    <message>
        <source> 文档中的名为 </source>
        <translation> archives the name </translation>
    </message>
    <message>
        <source> 的 </source>
        <translation> among </translation>
    </message>
    <message>
        <source>文件</source>
        <translation>files</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folders</translation>
    </message>
    <message>
        <source>将要搜索的范围是</source>
        <translation>Start folder</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>复制压缩文档路径(&amp;A)</source>
        <translation>Copy &amp;Archive Path</translation>
    </message>
    <message>
        <source>复制条目路径(&amp;E)</source>
        <translation>Copy &amp;Entry Path</translation>
    </message>
    <message>
        <source>打开所在文件夹(&amp;F)</source>
        <translation>Open Containing &amp;Folder</translation>
    </message>
    <message>
        <source>导出结果(&amp;X)…</source>
        <translation>E&amp;xport Results…</translation>
    </message>
    <message>
        <source>导出选中的结果(&amp;L)…</source>
        <translation>Export Se&amp;lected Results…</translation>
    </message>
    <message>
        <source>筛选结果(&amp;T)</source>
        <translation>Fil&amp;ter Results</translation>
    </message>
    <message>
        <source>筛选结果：</source>
        <translation>Filter: </translation>
    </message>
    <message>
        <source>名称或在压缩文档中的位置含有的文字</source>
        <translation>Text in the name or the folder in archive</translation>
    </message>
    <message>
        <source>关闭筛选 (Esc)</source>
        <translation>Close the filter (Esc)</translation>
    </message>
    <message>
        <source>显示 %1 / %2 个结果</source>
        <translation>Showing %1 of %2 results</translation>
    </message>
    <message>
        <source>请稍候...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>本操作会清空所有的历史记录
要继续吗？</source>
        <translation>This clears every history entry.
Go on?</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>导出结果</source>
        <translation>Export Results</translation>
    </message>
    <message>
        <source>无法导出到文件 %1：
%2</source>
        <translation>Could not export to %1:
%2</translation>
    </message>
    <message>
        <source>正在搜索  </source>
        <translation>Searching  </translation>
    </message>
    <message>
        <source>正在扫描  </source>
        <translation>Scanning  </translation>
    </message>
    <message>
        <source>正则表达式无效，搜索没有开始：

</source>
        <translation>The regular expression is not valid; the search did not start:

</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Unable to write to %1
%2</source>
        <translation>Unable to write to %1
%2</translation>
    </message>
    <message>
        <source>Are you sure to exit from Orvalen?</source>
        <translation>Are you sure to exit from Orvalen?</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>关闭筛选</source>
        <translation>Close filter</translation>
    </message>
    <message>
        <source>清空筛选文字并关闭筛选栏</source>
        <translation>Empties the filter text and closes the filter bar</translation>
    </message>
    <message>
        <source>使用索引</source>
        <translation>Use the Index</translation>
    </message>
    <message>
        <source>搜索嵌套的压缩文档</source>
        <translation>Search Nested Archives</translation>
    </message>
    <message>
        <source>压缩文档中没有这个条目</source>
        <translation>The archive holds no such entry</translation>
    </message>
    <message>
        <source>名称不安全（绝对路径或含有“..”），未解压</source>
        <translation>Unsafe name (an absolute path or one with “..”); not extracted</translation>
    </message>
    <message>
        <source>这是链接或特殊文件，未解压</source>
        <translation>A link or special file; not extracted</translation>
    </message>
    <message>
        <source>与另一个条目同名（或只差大小写），未解压</source>
        <translation>Same name as another entry (or differs only in case); not extracted</translation>
    </message>
    <message>
        <source>目标文件夹中已有同名文件，已保留原文件</source>
        <translation>A file of that name is already in the folder; it was kept</translation>
    </message>
    <message>
        <source>条目已加密，没有输入密码</source>
        <translation>The entry is encrypted and no password was given</translation>
    </message>
    <message>
        <source>密码不正确</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>无法解压这种压缩文档或压缩方法</source>
        <translation>This kind of archive or compression method can&apos;t be extracted</translation>
    </message>
    <message>
        <source>条目太大（可能是压缩炸弹），或磁盘空间不足</source>
        <translation>The entry is too large (perhaps a compression bomb), or the disk is full</translation>
    </message>
    <message>
        <source>写入失败，未留下不完整的文件</source>
        <translation>Writing failed; no partial file was left</translation>
    </message>
    <message>
        <source>无法读取压缩文档或条目的数据</source>
        <translation>The archive&apos;s or the entry&apos;s data can&apos;t be read</translation>
    </message>
    <message>
        <source>已中止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>压缩文档：%1
条目：%2
原因：%3</source>
        <translation>Archive: %1
Entry: %2
Reason: %3</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Enter Password</translation>
    </message>
    <message>
        <source>打开条目(&amp;N)</source>
        <translation>Open E&amp;ntry</translation>
    </message>
    <message>
        <source>解压到(&amp;X)…</source>
        <translation>E&amp;xtract To…</translation>
    </message>
    <message>
        <source>条目“%1”已加密（%2）。
请输入密码：</source>
        <translation>The entry “%1” is encrypted (%2).
Please enter the password:</translation>
    </message>
    <message>
        <source>密码不正确。
</source>
        <translation>Wrong password.
</translation>
    </message>
    <message>
        <source>“%1”已经存在。
要替换它吗？</source>
        <translation>“%1” already exists.
Replace it?</translation>
    </message>
    <message>
        <source>解压</source>
        <translation>Extract</translation>
    </message>
    <message>
        <source>无法打开条目。
压缩文档：%1
条目：%2
原因：%3</source>
        <translation>The entry can&apos;t be opened.
Archive: %1
Entry: %2
Reason: %3</translation>
    </message>
    <message>
        <source>打开条目</source>
        <translation>Open Entry</translation>
    </message>
    <message>
        <source>解压到</source>
        <translation>Extract To</translation>
    </message>
    <message>
        <source>已解压 %1 个条目到 %2</source>
        <translation>Entries extracted to %2: %1</translation>
    </message>
    <message>
        <source>有 %1 个条目没有解压：

</source>
        <translation>Entries not extracted: %1

</translation>
    </message>
    <message>
        <source>简体中文 (GB18030)</source>
        <translation>Simplified Chinese (GB18030)</translation>
    </message>
    <message>
        <source>繁体中文 (CP950, Big5)</source>
        <translation>Traditional Chinese (CP950, Big5)</translation>
    </message>
    <message>
        <source>日文 (CP932, Shift_JIS)</source>
        <translation>Japanese (CP932, Shift_JIS)</translation>
    </message>
    <message>
        <source>韩文 (CP949)</source>
        <translation>Korean (CP949)</translation>
    </message>
    <message>
        <source>西欧 DOS (CP437)</source>
        <translation>Western European DOS (CP437)</translation>
    </message>
    <message>
        <source>西欧 DOS (CP850)</source>
        <translation>Western European DOS (CP850)</translation>
    </message>
    <message>
        <source>中欧 DOS (CP852)</source>
        <translation>Central European DOS (CP852)</translation>
    </message>
    <message>
        <source>西里尔文 DOS (CP866)</source>
        <translation>Cyrillic DOS (CP866)</translation>
    </message>
    <message>
        <source>中欧 Windows (CP1250)</source>
        <translation>Central European Windows (CP1250)</translation>
    </message>
    <message>
        <source>西里尔文 Windows (CP1251)</source>
        <translation>Cyrillic Windows (CP1251)</translation>
    </message>
    <message>
        <source>西欧 Windows (CP1252)</source>
        <translation>Western European Windows (CP1252)</translation>
    </message>
    <message>
        <source>希腊文 Windows (CP1253)</source>
        <translation>Greek Windows (CP1253)</translation>
    </message>
    <message>
        <source>土耳其文 Windows (CP1254)</source>
        <translation>Turkish Windows (CP1254)</translation>
    </message>
    <message>
        <source>希伯来文 Windows (CP1255)</source>
        <translation>Hebrew Windows (CP1255)</translation>
    </message>
    <message>
        <source>阿拉伯文 Windows (CP1256)</source>
        <translation>Arabic Windows (CP1256)</translation>
    </message>
    <message>
        <source>波罗的海文 Windows (CP1257)</source>
        <translation>Baltic Windows (CP1257)</translation>
    </message>
    <message>
        <source>西里尔文 (KOI8-R)</source>
        <translation>Cyrillic (KOI8-R)</translation>
    </message>
    <message>
        <source>西欧 (ISO-8859-1)</source>
        <translation>Western European (ISO-8859-1)</translation>
    </message>
    <message>
        <source>中欧 (ISO-8859-2)</source>
        <translation>Central European (ISO-8859-2)</translation>
    </message>
    <message>
        <source>西里尔文 (ISO-8859-5)</source>
        <translation>Cyrillic (ISO-8859-5)</translation>
    </message>
    <message>
        <source>希腊文 (ISO-8859-7)</source>
        <translation>Greek (ISO-8859-7)</translation>
    </message>
    <message>
        <source>土耳其文 (ISO-8859-9)</source>
        <translation>Turkish (ISO-8859-9)</translation>
    </message>
    <message>
        <source>西欧 (ISO-8859-15)</source>
        <translation>Western European (ISO-8859-15)</translation>
    </message>
    <message>
        <source>文件名编码(&amp;E)</source>
        <translation>Name &amp;Encoding</translation>
    </message>
    <message>
        <source>自动(&amp;A)</source>
        <translation>&amp;Automatic</translation>
    </message>
    <message>
        <source>索引：</source>
        <translation>Index: </translation>
    </message>
    <message>
        <source>找到的条目，每行一个：名称、所在压缩文档、修改时间、大小、在压缩文档中的位置、条目大小、条目修改时间</source>
        <translation>The entries found, one a row: name, archive, modified, size, folder in archive, entry size, entry modified</translation>
    </message>
    <message>
        <source>无法搜索 %1：

%2</source>
        <translation>Can&apos;t search %1:

%2</translation>
    </message>
</context>
<context>
    <name>orvalen::TSettingsFile</name>
    <message>
        <source>文件太大，不像是设置文件，未作改动</source>
        <translation>the file is too big to be a settings file; it was left as it was</translation>
    </message>
    <message>
        <source>文件是只读的，未作改动</source>
        <translation>the file is read-only; it was left as it was</translation>
    </message>
</context>
</TS>
