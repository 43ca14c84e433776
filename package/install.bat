@echo off
rem Registers the two filter DLLs that lie beside this file, with regsvr32.
rem Run it as administrator. The DLLs are registered where they are: unpack the
rem package where it is to stay, and run this again after moving the folder.
setlocal
set "here=%~dp0"
set "self=%~nx0"
set "regsvr32=%SystemRoot%\System32\regsvr32.exe"
set failed=0

echo Vireska @VERSION@: フィルタを登録します。 / Registering the filters.
call :register Lumaro.dll
call :register TamselFilters.dll
echo.
if not "%failed%"=="0" goto failed
echo インストールしました。Vireska.exe は設定を保存したいフォルダーを作業フォルダーにして起動してください。
echo Installed. Start Vireska.exe with the folder that should keep its settings as the working folder.
goto done
:failed
echo インストールできなかったものがあります。上のメッセージを確かめてください。
echo Something could not be installed; see the messages above.
:done
call :pause_if_opened_from_explorer
exit /b %failed%

:register
if exist "%here%%~1" goto register_found
echo [失敗] %~1 がこのフォルダーにありません。ZIP の中身をすべて同じフォルダーに展開してください。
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
echo [失敗] %~1 を登録できませんでした（regsvr32 の終了コード %rc%）。
echo [FAILED] %~1 could not be registered (regsvr32 exit code %rc%).
goto :eof
:register_noload
echo [失敗] %~1 を読み込めませんでした。64 ビット版の Windows 7 以降が必要です。ファイルが壊れていないかも確かめてください。
echo [FAILED] %~1 could not be loaded. It needs 64-bit Windows 7 or later; the file may also be damaged.
goto :eof
:register_noentry
echo [失敗] %~1 には登録用の関数がありません。このパッケージのファイルか確かめてください。
echo [FAILED] %~1 has no registration entry point. Check that it is the file of this package.
goto :eof
:register_refused
echo [失敗] %~1 の登録が拒否されました。install.bat を右クリックして「管理者として実行」してください。
echo [FAILED] Registering %~1 was refused. Right-click install.bat and choose "Run as administrator".
goto :eof
:register_ok
echo [OK] %~1 を登録しました。 / %~1 registered.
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
