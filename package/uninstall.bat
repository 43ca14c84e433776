@echo off
rem Removes the registration of the two filter DLLs beside this file. Run it as
rem administrator, then the folder can be deleted.
setlocal
set "here=%~dp0"
set "self=%~nx0"
set "regsvr32=%SystemRoot%\System32\regsvr32.exe"
set failed=0

echo Vireska @VERSION@: フィルタの登録を解除します。 / Unregistering the filters.
call :unregister Lumaro.dll
call :unregister TamselFilters.dll
echo.
if not "%failed%"=="0" goto failed
echo 登録を解除しました。このフォルダーは削除できます。作業フォルダーの Setting.ini などは残っています。
echo Unregistered. This folder can now be deleted; Setting.ini and the other settings stay in the working folders.
goto done
:failed
echo 解除できなかったものがあります。上のメッセージを確かめてください。
echo Something could not be unregistered; see the messages above.
:done
call :pause_if_opened_from_explorer
exit /b %failed%

:unregister
if exist "%here%%~1" goto unregister_found
echo [失敗] %~1 がこのフォルダーにありません。登録を解除するには、登録したときのファイルが必要です。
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
echo [失敗] %~1 の登録を解除できませんでした（regsvr32 の終了コード %rc%）。
echo [FAILED] %~1 could not be unregistered (regsvr32 exit code %rc%).
goto :eof
:unregister_noload
echo [失敗] %~1 を読み込めませんでした。ファイルが壊れていないか確かめてください。
echo [FAILED] %~1 could not be loaded; the file may be damaged.
goto :eof
:unregister_noentry
echo [失敗] %~1 には登録解除用の関数がありません。このパッケージのファイルか確かめてください。
echo [FAILED] %~1 has no unregistration entry point. Check that it is the file of this package.
goto :eof
:unregister_refused
echo [失敗] %~1 の登録解除が拒否されました。uninstall.bat を右クリックして「管理者として実行」してください。
echo [FAILED] Unregistering %~1 was refused. Right-click uninstall.bat and choose "Run as administrator".
goto :eof
:unregister_ok
echo [OK] %~1 の登録を解除しました。 / %~1 unregistered.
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
