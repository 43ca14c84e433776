@echo off
rem Registers the two filter DLLs that lie beside this file, with regsvr32.
rem Run it as administrator. The DLLs are registered where they are: unpack the
rem package where it is to stay, and run this again after moving the folder.
setlocal
set "here=%~dp0"
set "self=%~nx0"
set failed=0
call :console_code_page
call :system_tools

%ja%echo Vireska @VERSION@: フィルタを登録します。
echo Vireska @VERSION@: Registering the filters.
call :local_folder
if defined remote goto refused_remote
call :elevation
if "%elevated%"=="no" goto refused_not_elevated
call :register Lumaro.dll
call :register TamselFilters.dll
echo.
if not "%failed%"=="0" goto failed
%ja%echo インストールしました。Vireska.exe は設定を保存したいフォルダーを作業フォルダーにして起動してください。
echo Installed. Start Vireska.exe with the folder that should keep its settings as the working folder.
goto done
:refused_remote
%ja%echo [失敗] このフォルダーはネットワーク上（UNC パスかネットワークドライブ）にあります。管理者のプロンプトからはネットワークドライブが見えず、ネットワークのパスはこのコンピューターのすべてのユーザーに登録されてしまいます。
%ja%echo        ZIP の中身をローカルのフォルダー（例: C:\Vireska）に展開して、そこで実行してください。
echo [FAILED] This folder is on the network (a UNC path or a mapped drive). An administrator prompt does not see mapped drives, and a network path would be registered for every user of this computer.
echo          Unpack the ZIP file into a local folder (for example C:\Vireska) and run install.bat there.
set failed=1
goto done
:refused_not_elevated
%ja%echo [失敗] 管理者として実行されていません。install.bat を右クリックして「管理者として実行」を選んでください。
echo [FAILED] This prompt is not elevated. Right-click install.bat and choose "Run as administrator".
set failed=1
goto done
:failed
%ja%echo インストールできなかったものがあります。上のメッセージを確かめてください。
echo Something could not be installed; see the messages above.
:done
call :pause_if_opened_from_explorer
exit /b %failed%

:register
if exist "%here%%~1" goto register_found
%ja%echo [失敗] %~1 がこのフォルダーにありません。ZIP の中身をすべて同じフォルダーに展開してください。
echo [FAILED] %~1 is not in this folder. Unpack the whole ZIP file into one folder.
set failed=1
goto :eof
:register_found
"%regsvr32%" /s "%here%%~1"
set rc=%errorlevel%
if "%rc%"=="0" goto register_ok
set failed=1
if "%rc%"=="3" goto register_noload
if "%rc%"=="4" goto register_noentry
if "%rc%"=="5" goto register_refused
%ja%echo [失敗] %~1 を登録できませんでした（regsvr32 の終了コード %rc%）。
echo [FAILED] %~1 could not be registered (regsvr32 exit code %rc%).
goto :eof
:register_noload
%ja%echo [失敗] %~1 を読み込めませんでした。セキュリティソフトや Windows のスマート アプリ コントロールに止められたか、64 ビット版の Windows 7 以降でないか、ファイルが壊れています。README-ja.txt の「ダウンロードしたファイルの警告」を見てください。
echo [FAILED] %~1 could not be loaded: security software or Windows' Smart App Control blocked it, or this is not 64-bit Windows 7 or later, or the file is damaged. See "Download warnings" in README-en.txt.
goto :eof
:register_noentry
%ja%echo [失敗] %~1 には登録用の関数がありません。このパッケージのファイルか確かめてください。
echo [FAILED] %~1 has no registration entry point. Check that it is the file of this package.
goto :eof
:register_refused
if "%elevated%"=="yes" goto register_failed_elevated
%ja%echo [失敗] %~1 の登録が拒否されました。install.bat を右クリックして「管理者として実行」してください。
echo [FAILED] Registering %~1 was refused. Right-click install.bat and choose "Run as administrator".
goto :eof
:register_failed_elevated
rem Elevated already: not a matter of rights. regsvr32 without /s shows the
rem reason Windows gives.
%ja%echo [失敗] %~1 の登録処理（DllRegisterServer）が失敗しました。管理者として実行されているので、権限のためではありません。Windows が表示する理由を確かめてください。
echo [FAILED] The registration of %~1 (DllRegisterServer) failed, and not for lack of rights: this prompt is elevated. Windows now shows its reason.
"%regsvr32%" "%here%%~1"
goto :eof
:register_ok
%ja%echo [OK] %~1 を登録しました。
echo [OK] %~1 registered.
goto :eof

rem The Japanese lines only where the console shows code page 932: elsewhere
rem (English Windows, or the UTF-8 option) they would be mojibake. The English
rem line is always printed.
:console_code_page
set "ja=rem "
set "cp=0"
for /f "tokens=2 delims=:" %%c in ('chcp') do set "cp=%%c"
set "cp=%cp: =%"
set "cp=%cp:.=%"
if "%cp%"=="932" set "ja="
goto :eof

rem The 64-bit tools whatever shell started this: a 32-bit program (an
rem archiver, a file manager) sees the 32-bit System32; Sysnative is the 64-bit
rem one there.
:system_tools
set "system=%SystemRoot%\System32"
if exist "%SystemRoot%\Sysnative\regsvr32.exe" set "system=%SystemRoot%\Sysnative"
set "regsvr32=%system%\regsvr32.exe"
goto :eof

rem A folder on the network: a UNC path, or a drive that "net use" knows.
:local_folder
set "remote="
if "%here:~0,2%"=="\\" set "remote=unc"
if defined remote goto :eof
"%system%\net.exe" use %~d0 >nul 2>&1
if not errorlevel 1 set "remote=mapped"
goto :eof

rem Elevated when the mandatory label of this prompt's token is high
rem (S-1-16-12288) or system (S-1-16-16384). Without any label in whoami's
rem answer the registration is tried and its result explained.
:elevation
set "elevated=unknown"
"%system%\whoami.exe" /groups 2>nul | "%system%\find.exe" "S-1-16-" >nul
if errorlevel 1 goto :eof
set "elevated=no"
"%system%\whoami.exe" /groups 2>nul | "%system%\find.exe" "S-1-16-12288" >nul
if not errorlevel 1 set "elevated=yes"
"%system%\whoami.exe" /groups 2>nul | "%system%\find.exe" "S-1-16-16384" >nul
if not errorlevel 1 set "elevated=yes"
goto :eof

rem Started by a double-click or "Run as administrator", the window would close
rem before the messages can be read; from a prompt there is nothing to wait for.
:pause_if_opened_from_explorer
setlocal EnableDelayedExpansion
set "line=!cmdcmdline!"
if not defined line goto pause_done
set "rest=!line:%self%=!"
if /i not "!rest!"=="!line!" pause
:pause_done
endlocal
goto :eof
