@echo off
rem Removes the registration of the two filter DLLs beside this file. Run it as
rem administrator, then the folder can be deleted.
setlocal
set "here=%~dp0"
set "self=%~nx0"
set failed=0
call :console_code_page
call :system_tools

%ja%echo Vireska @VERSION@: フィルタの登録を解除します。
echo Vireska @VERSION@: Unregistering the filters.
call :in_use
if defined busy goto refused_in_use
call :elevation
if "%elevated%"=="no" goto refused_not_elevated
call :unregister Lumaro.dll
call :unregister TamselFilters.dll
echo.
if not "%failed%"=="0" goto failed
%ja%echo 登録を解除しました。このフォルダーは削除できます。作業フォルダーの Setting.ini などは残っています。
echo Unregistered. This folder can now be deleted; Setting.ini and the other settings stay in the working folders.
goto done
:refused_in_use
%ja%echo [失敗] %busy% が使用中です。Vireska を終了してから、もう一度 uninstall.bat を実行してください。
echo [FAILED] %busy% is in use. Quit Vireska, then run uninstall.bat again.
set failed=1
goto done
:refused_not_elevated
%ja%echo [失敗] 管理者として実行されていません。uninstall.bat を右クリックして「管理者として実行」を選んでください。
echo [FAILED] This prompt is not elevated. Right-click uninstall.bat and choose "Run as administrator".
set failed=1
goto done
:failed
%ja%echo 解除できなかったものがあります。上のメッセージを確かめてください。
echo Something could not be unregistered; see the messages above.
:done
call :pause_if_opened_from_explorer
exit /b %failed%

:unregister
if exist "%here%%~1" goto unregister_found
%ja%echo [失敗] %~1 がこのフォルダーにありません。登録を解除するには、登録したときのファイルが必要です。
echo [FAILED] %~1 is not in this folder. Unregistering needs the file that was registered.
set failed=1
goto :eof
:unregister_found
"%regsvr32%" /u /s "%here%%~1"
set rc=%errorlevel%
if "%rc%"=="0" goto unregister_ok
set failed=1
if "%rc%"=="3" goto unregister_noload
if "%rc%"=="4" goto unregister_noentry
if "%rc%"=="5" goto unregister_refused
%ja%echo [失敗] %~1 の登録を解除できませんでした（regsvr32 の終了コード %rc%）。
echo [FAILED] %~1 could not be unregistered (regsvr32 exit code %rc%).
goto :eof
:unregister_noload
%ja%echo [失敗] %~1 を読み込めませんでした。セキュリティソフトに止められたか、ファイルが壊れています。
echo [FAILED] %~1 could not be loaded: security software blocked it, or the file is damaged.
goto :eof
:unregister_noentry
%ja%echo [失敗] %~1 には登録解除用の関数がありません。このパッケージのファイルか確かめてください。
echo [FAILED] %~1 has no unregistration entry point. Check that it is the file of this package.
goto :eof
:unregister_refused
if "%elevated%"=="yes" goto unregister_failed_elevated
%ja%echo [失敗] %~1 の登録解除が拒否されました。uninstall.bat を右クリックして「管理者として実行」してください。
echo [FAILED] Unregistering %~1 was refused. Right-click uninstall.bat and choose "Run as administrator".
goto :eof
:unregister_failed_elevated
rem Elevated already: not a matter of rights. regsvr32 without /s shows the
rem reason Windows gives.
%ja%echo [失敗] %~1 の登録解除処理（DllUnregisterServer）が失敗しました。管理者として実行されているので、権限のためではありません。Windows が表示する理由を確かめてください。
echo [FAILED] The unregistration of %~1 (DllUnregisterServer) failed, and not for lack of rights: this prompt is elevated. Windows now shows its reason.
"%regsvr32%" /u "%here%%~1"
goto :eof
:unregister_ok
%ja%echo [OK] %~1 の登録を解除しました。
echo [OK] %~1 unregistered.
goto :eof

rem While Vireska runs, the filters' class entries must stay: the next rebuild
rem of its graph would fail without them. A loaded program or DLL cannot be
rem opened for writing; the open writes nothing. A failed redirection leaves
rem the error level as it was, a successful "type" sets it to 0. A read-only
rem file is not asked.
:in_use
set "busy="
for %%f in (Vireska.exe Lumaro.dll TamselFilters.dll) do call :file_in_use %%f
goto :eof
:file_in_use
if defined busy goto :eof
if not exist "%here%%~1" goto :eof
for %%a in ("%here%%~1") do set "attributes=%%~aa"
if not "%attributes:r=%"=="%attributes%" goto :eof
call :error_level 1
type nul 2>nul >>"%here%%~1"
if errorlevel 1 set "busy=%~1"
goto :eof
:error_level
exit /b %1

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
